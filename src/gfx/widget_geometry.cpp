// Drawing widget geometry: polygon fills and anti-aliased hairlines.
#include "gfx/widget_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/blend.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

// Nearest integer, halves away from zero, saturating (NaN gives 0).
int near_index(float v) { return to_i32(std::round(static_cast<double>(v))); }
int floor_index(float v) { return to_i32(std::floor(static_cast<double>(v))); }

}  // namespace

void draw_widget_hairline(const Canvas& canvas, Rgb colour, bool additive, Point2 p, Point2 q) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) {
    return;
  }
  const bool steep = std::fabs(q.y - p.y) > std::fabs(q.x - p.x);
  float major0 = steep ? p.y : p.x, minor0 = steep ? p.x : p.y;
  float major1 = steep ? q.y : q.x, minor1 = steep ? q.x : q.y;
  if (major0 > major1) {
    std::swap(major0, major1);
    std::swap(minor0, minor1);
  }
  const float span = major1 - major0;
  const float gradient = std::fabs(span) < 1e-6f ? 1.0f : (minor1 - minor0) / span;
  CoverageLine line{canvas, colour, additive, steep};
  const int m0 = near_index(major0), m1 = near_index(major1);
  plot_coverage(line, m0, floor_index(minor0), 1.0f);
  plot_coverage(line, m1, floor_index(minor1), 1.0f);
  float inter = minor0 + (static_cast<float>(m0) - major0) * gradient;
  // Steps off the frame's major extent plot nothing: a line reaching far out
  // starts at the frame's edge and stops after it instead of walking billions
  // of pixels. (Widened so that m0 + 1 cannot overflow at the saturated ends.)
  std::int64_t first = static_cast<std::int64_t>(m0) + 1;
  const std::int64_t extent = steep ? canvas.height : canvas.width;
  const std::int64_t last = std::min<std::int64_t>(m1, extent + 1);
  if (first < -1) {
    inter += static_cast<float>(-1 - first) * gradient;
    first = -1;
  }
  for (std::int64_t m = first; m < last; ++m) {
    inter += gradient;
    const float f = std::floor(inter);
    const float frac = inter - f;
    const int fi = to_i32(static_cast<double>(f));
    plot_coverage(line, static_cast<int>(m), fi, 1.0f - frac);
    if (fi < INT32_MAX) plot_coverage(line, static_cast<int>(m), fi + 1, frac);
  }
}

void draw_widget_geometry(const Canvas& canvas, const WidgetGeometry& geometry, bool additive) {
  for (const WidgetShape& shape : geometry.fills) {
    fill_contours(canvas, shape.colour, additive, {shape.points});
  }
  if (canvas.width == 0 || canvas.height == 0) return;
  for (const WidgetShape& shape : geometry.strokes) {
    for (std::size_t i = 1; i < shape.points.size(); ++i) {
      draw_widget_hairline(canvas, shape.colour, additive, shape.points[i - 1], shape.points[i]);
    }
  }
}

void drop_widget_geometry(WidgetGeometry& geometry) {
  for (WidgetShape& shape : geometry.fills) Contour().swap(shape.points);
  for (WidgetShape& shape : geometry.strokes) Contour().swap(shape.points);
  std::vector<WidgetShape>().swap(geometry.fills);
  std::vector<WidgetShape>().swap(geometry.strokes);
}

std::int64_t clamp_widget_count(double count) {
  if (!(count > 0)) return 0;
  if (count >= static_cast<double>(kMaxWidgetCount)) return kMaxWidgetCount;
  return static_cast<std::int64_t>(count);
}

namespace {

// An axis-aligned hairline plots at most two pixels past its end points (its
// gradient is 0, so nothing drifts) and a fill stays inside its box; points
// that are not finite draw nothing.
bool span_reaches(std::initializer_list<float> coords, double first, double end) {
  constexpr double kMargin = 2;
  double lo = INFINITY, hi = -INFINITY;
  for (float c : coords) {
    if (!std::isfinite(c)) continue;
    lo = std::min<double>(lo, c);
    hi = std::max<double>(hi, c);
  }
  return first < end && lo <= hi && hi + kMargin >= first && lo - kMargin < end;
}

}  // namespace

bool WidgetView::reaches_x(std::initializer_list<float> xs) const {
  return span_reaches(xs, left, right);
}
bool WidgetView::reaches_y(std::initializer_list<float> ys) const {
  return span_reaches(ys, top, bottom);
}

std::uint64_t magnitude_u64(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  return value < 0 ? ~bits + 1 : bits;
}

}  // namespace kest::gfx
