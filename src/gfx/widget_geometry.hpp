// Widget shapes: the filled polygons and hairline polylines that every
// immediate-mode widget builds for one frame, and how they are drawn.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/contours.hpp"

namespace kest::gfx {

// Counts that scripts give widgets (tabs, segments, digits, samples) stop here.
inline constexpr std::int64_t kMaxWidgetCount = 4096;

// The pixels a widget may reach: columns left .. right - 1 and rows top ..
// bottom - 1 (the frame, or everything). Builders of many repeated cells
// leave out the cells that cannot put a pixel into it.
struct WidgetView {
  double left = 0, top = 0, right = 0, bottom = 0;

  static WidgetView frame(int width, int height) { return {0, 0, 1.0 * width, 1.0 * height}; }
  static WidgetView everything() { return {-INFINITY, -INFINITY, INFINITY, INFINITY}; }
  // Whether a fill or axis-aligned stroke with these x (or y) coordinates can.
  bool reaches_x(std::initializer_list<float> xs) const;
  bool reaches_y(std::initializer_list<float> ys) const;
};

struct WidgetShape {
  Rgb colour = 0;
  Contour points;  // a fill repeats its first point at the end
};

struct WidgetGeometry {
  std::vector<WidgetShape> fills;    // drawn first, in order
  std::vector<WidgetShape> strokes;  // one-pixel anti-aliased polylines, after the fills
};

// Fills through fill_contours (one contour per shape), then strokes each
// consecutive point pair as a hairline; every written pixel carries the mark.
void draw_widget_geometry(const Canvas& canvas, const WidgetGeometry& geometry, bool additive);

// One anti-aliased hairline from p to q; nothing when a coordinate is not finite.
void draw_widget_hairline(const Canvas& canvas, Rgb colour, bool additive, Point2 p, Point2 q);

// Releases every shape's points and both shape lists.
void drop_widget_geometry(WidgetGeometry& geometry);

// A script count as a loop bound: truncated, NaN and negatives give 0, at most
// kMaxWidgetCount.
std::int64_t clamp_widget_count(double count);

// The magnitude of a signed 64-bit value, INT64_MIN included.
std::uint64_t magnitude_u64(std::int64_t value);

}  // namespace kest::gfx
