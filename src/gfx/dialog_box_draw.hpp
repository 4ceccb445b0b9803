// Drawing the dialog box: a dark octagonal panel with a bright border, the
// shown characters of the current page in the colour of their styles, set
// in a loaded vector font or in stroke lettering and wrapped at word ends,
// and a blinking continue marker once the page is fully shown.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/dialog_box.hpp"
#include "gfx/vector_font.hpp"
#include "gfx/widget_text.hpp"

namespace kest::gfx {

inline constexpr Rgb kDialogPanelColour = 0x0A1018;
inline constexpr Rgb kDialogBorderColour = 0x00D2FF;  // also the continue marker

// Text layout: the pen starts 20 pixels in from the top-left corner, lines
// are 31.9 pixels apart and glyphs 22 pixels high. Stroke lettering uses
// cells 13.2 x 22 with 5.28 between them.
inline constexpr float kDialogInset = 20.0f;
inline constexpr float kDialogLineHeight = 31.9f;
inline constexpr float kDialogTextSize = 22.0f;
inline constexpr float kDialogStrokeCellWidth = 13.2f;
inline constexpr float kDialogStrokeSpacing = 5.28f;

struct DialogRect {
  float x = 40, y = 0, width = 720, height = 150;
};

// A text in stroke lettering as line segments (x0, y0, x1, y1) in frame
// pixels: (x, y) the top-left of the first cell, each cell cell_width x
// cell_height, the pen moving cell_width + spacing per character.
using StrokeSegments = std::vector<StrokeSegment>;
using StrokeLettering = std::function<StrokeSegments(
    std::string_view text, float x, float y, float cell_width, float cell_height, float spacing)>;

// Seconds since the run began: the one clock the continue marker blinks on
// (on while sin(3 t) > 0). An empty clock reads 0.
using DialogClock = std::function<double()>;

struct DialogLook {
  std::array<Rgb, 4> colours = kDefaultDialogColours;  // by style
  VFont* font = nullptr;                               // null: stroke lettering
  StrokeLettering stroke;                              // empty: stroke-lettered text draws nothing
  bool additive = false;  // vector-font text is added (the 2-D blend mode is additive)
};

// The width of one piece of text: with a font the sum of its glyph advances
// (each glyph loaded first) x 22; in stroke lettering N x 13.2 + (N - 1) x 5.28
// for N characters (0 for none).
float dialog_piece_width(VFont* font, std::string_view piece);

// Draws the box into the canvas; nothing when the box is finished. The
// layout is built anew on every call.
void draw_dialog_box(const Canvas& canvas, const DialogBox& box, const DialogRect& rect,
                     const DialogLook& look, const DialogClock& clock);

}  // namespace kest::gfx
