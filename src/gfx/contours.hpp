// Filled contours and text outlines: the scanline fills that polygons, glyphs
// and widgets share, and the layout of a text's glyph outlines in pixels.
#pragma once

#include <string_view>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"

namespace kest::gfx {

struct Point2 {
  float x = 0, y = 0;
};

// Consecutive points are the edges; a contour is not closed implicitly, so a
// closed shape repeats its first point at the end.
using Contour = std::vector<Point2>;

// Anti-aliased non-zero-winding fill: four sample lines per pixel row with
// exact horizontal span coverage. Normal: old (1 - c) + colour c; additive:
// min(old + colour c, 255); truncated; every written pixel gets the mark.
void fill_contours(const Canvas& canvas, Rgb colour, bool additive,
                   const std::vector<Contour>& contours);

// Hard-edged variant: one sample line per row at its centre, spans from
// round(x_m) to round(x_(m+1)) written with the colour (or added) and the mark.
void fill_text_contours(const Canvas& canvas, Rgb colour, bool additive,
                        const std::vector<Contour>& contours);

// One glyph in em units, y up: its contours and its advance.
struct GlyphOutline {
  std::vector<Contour> contours;
  float advance = 0;
};

// What text layout needs of a vector font; the font loader implements it.
class OutlineFont {
 public:
  virtual ~OutlineFont() = default;
  // The glyph of a code point with curves flattened to within `tolerance` em.
  virtual const GlyphOutline& glyph_outline(char32_t code_point, float tolerance) = 0;
  // The ascender divided by the units per em.
  virtual float ascent_em() const = 0;
};

// One entry per code point of the text: that glyph's contours in pixels,
// (x, y) the top-left of the line box, y down, at `size` pixels per em.
using TextOutline = std::vector<std::vector<Contour>>;
TextOutline build_text_outline(OutlineFont& font, std::string_view text, float x, float y,
                               float size);
// All contours of build_text_outline in glyph order.
std::vector<Contour> flatten_text_outline(OutlineFont& font, std::string_view text, float x,
                                          float y, float size);

}  // namespace kest::gfx
