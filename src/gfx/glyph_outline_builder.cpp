/*
 * Turns outline callbacks into lists of GlyphContour. move_to opens a contour in current_, and the
 * line, quad and curve calls append segments to it. end_current, run by move_to, close and finish,
 * trims that contour and moves it into contours_. merge_collinear_lines separately rewrites one
 * finished contour in place.
 */
#include "gfx/glyph_outline_builder.hpp"

#include <cmath>

namespace kest::gfx {

void GlyphOutlineBuilder::end_current() {
  if (!current_) return;
  auto& segs = current_->segments;
  // Only the last segment is checked, and by exact equality: move_to(0,0), line_to(4,0),
  // line_to(4,4), line_to(0,0) keeps two lines, and the implicit closing edge draws the third.
  if (!segs.empty() && segs.back().kind == SegmentKind::Line &&
      segs.back().p1.x == current_->start.x && segs.back().p1.y == current_->start.y) {
    segs.pop_back();
  }
  if (!segs.empty()) contours_.push_back(std::move(*current_));
  current_.reset();
}

void GlyphOutlineBuilder::move_to(float x, float y) {
  end_current();
  current_ = GlyphContour{{x, y}, {}};
}

void GlyphOutlineBuilder::line_to(float x, float y) {
  // Before any move_to, or after close, segments are dropped until the next move_to.
  if (current_) current_->segments.push_back({SegmentKind::Line, {x, y}, {}, {}});
}

void GlyphOutlineBuilder::quad_to(float x1, float y1, float x, float y) {
  if (current_) current_->segments.push_back({SegmentKind::Quad, {x1, y1}, {x, y}, {}});
}

void GlyphOutlineBuilder::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
  if (current_) current_->segments.push_back({SegmentKind::Cubic, {x1, y1}, {x2, y2}, {x, y}});
}

void GlyphOutlineBuilder::close() { end_current(); }

std::vector<GlyphContour> GlyphOutlineBuilder::finish() {
  end_current();
  return std::move(contours_);
}

namespace {

Point2 segment_end(const GlyphSegment& s) {
  switch (s.kind) {
    case SegmentKind::Line:
      return s.p1;
    case SegmentKind::Quad:
      return s.p2;
    default:
      return s.p3;
  }
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

void merge_collinear_lines(GlyphContour& contour) {
  std::vector<GlyphSegment> out;
  out.reserve(contour.segments.size());
  Point2 pen = contour.start;
  Point2 run_start = pen;  // start of the last appended line, while it is one
  for (const GlyphSegment& seg : contour.segments) {
    if (seg.kind == SegmentKind::Line && !out.empty() && out.back().kind == SegmentKind::Line) {
      Point2 q = seg.p1;
      float ax = pen.x - run_start.x, ay = pen.y - run_start.y;
      float bx = q.x - pen.x, by = q.y - pen.y;
      float la = length(ax, ay), lb = length(bx, by);
      // A zero-length line on either side is kept as it is rather than merged.
      if (la >= 1e-9f && lb >= 1e-9f) {
        float u1x = ax / la, u1y = ay / la, u2x = bx / lb, u2y = by / lb;
        // A positive dot product rules out a line that doubles back. The cross product is the sine
        // of the turn: (0,0)→(1,0)→(2,0.001) gives 0.001, so both become one line to (2,0.001),
        // and run_start stays at (0,0) for the next test.
        if (u1x * u2x + u1y * u2y > 0 && std::fabs(u2y * u1x - u2x * u1y) < 0.002f) {
          out.back().p1 = q;
          pen = q;
          continue;
        }
      }
    }
    if (seg.kind == SegmentKind::Line) run_start = pen;
    out.push_back(seg);
    pen = segment_end(seg);
  }
  contour.segments = std::move(out);
}

}  // namespace kest::gfx
