// The built-in stroke font: labels drawn as a few straight segments per
// character, with no font file. Each glyph lives in a unit cell (u right, v
// down, both 0..1) and is scaled to the cell size asked for.
#pragma once

#include <string_view>
#include <vector>

namespace kest::gfx {

// One line segment in frame pixels.
struct StrokeSegment {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const StrokeSegment&) const = default;
};

// The segments of a UTF-8 text whose first cell has its top-left corner at
// (x, y). Cells are scale_x wide and scale_y high; the pen moves right by
// scale_x + spacing after every character, the space (which draws nothing)
// included. a to z draw as A to Z; a character without a glyph of its own
// (control characters, line feeds and everything beyond ASCII among them)
// draws a box, and there is no line breaking. Segments come in character
// order, then in glyph order.
std::vector<StrokeSegment> build_stroke_text(std::string_view text, float x, float y, float scale_x,
                                             float scale_y, float spacing);

}  // namespace kest::gfx
