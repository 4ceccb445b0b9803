// Glyphs in em units as the font and the glyph cache files hold them: closed
// contours of line, quadratic and cubic segments with the advance, and the
// receiver that turns a font's outline callbacks into such contours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/contours.hpp"

namespace kest::gfx {

enum class SegmentKind : std::uint32_t { Line = 0, Quad = 1, Cubic = 2 };

// Line: end p1. Quad: control p1, end p2. Cubic: controls p1, p2, end p3.
struct GlyphSegment {
  SegmentKind kind = SegmentKind::Line;
  Point2 p1, p2, p3;
};

// Each segment continues from the end of the previous one (the first from
// `start`); the contour is implicitly closed back to `start`.
struct GlyphContour {
  Point2 start;
  std::vector<GlyphSegment> segments;
};

struct GlyphRecord {
  std::vector<GlyphContour> contours;
  float advance = 0.5f;
};

// Collects contours from move/line/quad/curve/close callbacks. A contour
// without segments is dropped when the next one starts, on close and at the
// end. A closing line back onto the start (which FreeType always emits, and
// which the contour's implicit closing edge already draws) is not kept.
class GlyphOutlineBuilder {
 public:
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float x1, float y1, float x, float y);
  void curve_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  // The finished contours; the open one is kept when it has segments.
  std::vector<GlyphContour> finish();

 private:
  void end_current();
  std::vector<GlyphContour> contours_;
  std::optional<GlyphContour> current_;
};

// Folds runs of straight lines whose direction turns by less than about
// 0.115 degrees into one line; curves are never merged.
void merge_collinear_lines(GlyphContour& contour);

}  // namespace kest::gfx
