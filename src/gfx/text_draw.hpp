// Drawing text in a loaded vector font: stroked or filled straight into the
// frame (pixels, y down, (x, y) the top-left of the line box), or as 3-D line
// outlines, optionally hatched, pushed to the frame's draw list.
#pragma once

#include <string_view>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/vector_font.hpp"

namespace kest::gfx {

// `font_text`: every segment of every flattened glyph polyline, with
// draw_line_aa (antialias on) or raster_line_2d. Nothing when size <= 0 or NaN.
void stroke_text(const Canvas& canvas, VFont& font, std::string_view text, float x, float y,
                 float size, Rgb colour, bool antialias, bool additive);
// `font_text_fill`: each glyph's contours filled together (non-zero winding,
// so holes stay open) with fill_contours (antialias on) or fill_text_contours.
void fill_text(const Canvas& canvas, VFont& font, std::string_view text, float x, float y,
               float size, Rgb colour, bool antialias, bool additive);

struct Point3 {
  float x = 0, y = 0, z = 0;
};
struct Segment3 {
  Point3 a, b;
};

// `font_text_3d`'s geometry: glyph point (px, py) goes to
// origin + ((px + pen) size) right + ((py - ascender) size) up, so the text's
// ascender line lies on the origin. With hatch > 0 each glyph also gets up to
// `hatch` horizontal scan lines per filled span. Tolerance 0.01 em. Empty when
// size <= 0 (or NaN).
std::vector<Segment3> text_3d_segments(VFont& font, std::string_view text, Point3 origin,
                                       Point3 right, Point3 up, float size, std::int32_t hatch);
// Pushes the segments as 3-D lines: a segment wholly at or behind the near
// plane is dropped, one crossing it is shortened to the plane; the depth is
// the mean of the two projected depths.
void push_text_3d(DrawList& list, const Camera& camera, Rgb colour,
                  const std::vector<Segment3>& segments);

}  // namespace kest::gfx
