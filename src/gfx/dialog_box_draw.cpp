/*
 * Draws the dialog box into a canvas and rebuilds the whole layout on every call. draw_dialog_box
 * skips a finished box, then fills and outlines the octagonal panel. It lays out the runs from
 * dialog_runs piece by piece, wrapping at word ends, and adds the blinking marker only once the
 * page is no longer typing. Text is drawn with the vector font when one is set, else with the
 * stroke-lettering callback.
 */
#include "gfx/dialog_box_draw.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/contours.hpp"
#include "gfx/font_registry.hpp"
#include "gfx/lines.hpp"
#include "gfx/text_metrics.hpp"

namespace kest::gfx {
namespace {

constexpr float kChamfer = 12.0f;

void draw_panel(const Canvas& canvas, const DialogRect& r) {
  const float x = r.x, y = r.y, right = r.x + r.width, bottom = r.y + r.height;
  // The first corner repeats at the end so the contour closes; each corner is cut 12 pixels along
  // both of its edges, and the nine points give the eight border edges.
  const Contour octagon = {
      {x + kChamfer, y},          {right - kChamfer, y},      {right, y + kChamfer},
      {right, bottom - kChamfer}, {right - kChamfer, bottom}, {x + kChamfer, bottom},
      {x, bottom - kChamfer},     {x, y + kChamfer},          {x + kChamfer, y}};
  fill_contours(canvas, kDialogPanelColour, false, {octagon});
  for (std::size_t i = 0; i + 1 < octagon.size(); ++i) {
    draw_line_aa(canvas, kDialogBorderColour, false, octagon[i].x, octagon[i].y, octagon[i + 1].x,
                 octagon[i + 1].y);
  }
}

// The run's text cut after every space; each piece keeps its trailing space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      pieces.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  // The last piece has no trailing space; for example "a b  c" gives "a ", "b ", " " and "c", and
  // empty text gives no pieces.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

void draw_piece(const Canvas& canvas, const DialogLook& look, std::string_view piece, float x,
                float y, Rgb colour) {
  if (look.font != nullptr) {
    for (const auto& glyph : build_text_outline(*look.font, piece, x, y, kDialogTextSize)) {
      if (!glyph.empty()) fill_contours(canvas, colour, look.additive, glyph);
    }
    return;
  }
  // With neither a font nor a stroke callback nothing is drawn, yet draw_text still moves the pen
  // on by the piece's width.
  if (!look.stroke) return;
  for (const auto& s :
       look.stroke(piece, x, y, kDialogStrokeCellWidth, kDialogTextSize, kDialogStrokeSpacing)) {
    raster_line_2d(canvas, colour, s.x0, s.y0, s.x1, s.y1);  // skips non-finite ends
  }
}

void draw_text(const Canvas& canvas, const DialogBox& box, const DialogRect& r,
               const DialogLook& look) {
  const float left = r.x + kDialogInset;
  const float right = r.x + r.width, bottom = r.y + r.height;
  float pen = left, top = r.y + kDialogInset;
  for (const DialogRun& run : dialog_runs(box)) {
    // A run moves down only one line, however many line feeds came before it.
    if (run.new_line) {
      top += kDialogLineHeight;
      pen = left;
    }
    // Styles above 3 use the last colour, which keeps the index inside the four-entry table.
    const Rgb colour = look.colours[std::min<std::size_t>(run.style, 3)];
    for (std::string_view piece : words_of(run.text)) {
      const float width = dialog_piece_width(look.font, piece);
      // A piece at the start of a line stays there, however wide.
      if (pen > r.x + 21.0f && pen + width > right - kDialogInset) {
        top += kDialogLineHeight;
        pen = left;
      }
      // Everything from the first line that would cross the bottom is dropped. With the default
      // 150-pixel rect, lines start at 20, 51.9, 83.8 and 115.7, and a fifth line at 147.6 would
      // end past 150.
      if (top + kDialogLineHeight > bottom) return;
      draw_piece(canvas, look, piece, pen, top, colour);
      pen += width;
    }
  }
}

void draw_marker(const Canvas& canvas, const DialogRect& r, const DialogClock& clock) {
  const float t = clock ? narrow_to_f32(clock()) : 0.0f;
  // The negated test also hides the marker for a NaN time; an empty clock gives sin(0) = 0, so the
  // marker stays off.
  if (!(std::sin(3.0f * t) > 0.0f)) return;
  const float right = r.x + r.width, bottom = r.y + r.height;
  const Contour triangle = {{right - 33, bottom - 22},
                            {right - 19, bottom - 22},
                            {right - 26, bottom - 13},
                            {right - 33, bottom - 22}};
  fill_contours(canvas, kDialogBorderColour, false, {triangle});
}

}  // namespace

float dialog_piece_width(VFont* font, std::string_view piece) {
  if (font != nullptr) return text_width(*font, piece, kDialogTextSize);
  // Counts only bytes that are not UTF-8 continuation bytes, so each encoded character counts
  // once: "hé " has 4 bytes and 3 characters, giving 3 x 13.2 + 2 x 5.28 = 50.16.
  auto n = static_cast<float>(std::count_if(piece.begin(), piece.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // first bytes of characters
  }));
  if (n == 0) return 0;
  return n * kDialogStrokeCellWidth + (n - 1) * kDialogStrokeSpacing;
}

void draw_dialog_box(const Canvas& canvas, const DialogBox& box, const DialogRect& rect,
                     const DialogLook& look, const DialogClock& clock) {
  if (box.finished) return;
  draw_panel(canvas, rect);
  draw_text(canvas, box, rect, look);
  if (!box.typing()) draw_marker(canvas, rect, clock);
}

}  // namespace kest::gfx
