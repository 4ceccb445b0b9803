// Helpers of the procedural texture, tone and screenshot builtins: scattered
// feature points and nearest-point search (Voronoi), the texture rectangle,
// the tone-ramp record and the file-name sanitiser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/contours.hpp"

namespace kest::gfx {

// Points for indices first..end - 1 (end exclusive), each in [0, 1] x [0, 1];
// a point depends on the seed and its index only.
std::vector<Point2> scatter_points_2d(std::uint32_t seed, std::uint32_t first, std::uint32_t end);

struct NearestPoint {
  std::uint32_t index;  // base + position of the nearest point
  float distance_sq;    // largest finite float for no points
};
// The first of equally near points wins.
NearestPoint nearest_point_index(const std::vector<Point2>& points, std::uint32_t base, float x,
                                 float y);

// The same answers as nearest_point_index (base 0) for points in [0, 1]^2,
// from a square grid of buckets: a query looks at the buckets around it,
// ring by ring, until no farther point can be as near, instead of at every
// point. The points must outlive the grid.
class NearestPointGrid {
 public:
  explicit NearestPointGrid(const std::vector<Point2>& points);
  NearestPoint nearest(float x, float y) const;

 private:
  const std::vector<Point2>& points_;
  std::uint32_t side_ = 1;             // a power of two
  std::vector<std::uint32_t> starts_;  // bucket b holds order_[starts_[b] .. starts_[b + 1])
  std::vector<std::uint32_t> order_;   // point indices, bucket by bucket, ascending
};

// The rectangle of a `tex_` builtin from its numbers (defaults 0, 0, 256,
// 256): saturating unsigned conversions, width and height at least 1.
struct TextureRect {
  std::uint32_t x, y, width, height;
};
TextureRect texture_rect(double x, double y, double width, double height);

// The tone ramp read by the tone pass of the post chain.
struct ToneStop {
  float position, value;
};
struct ToneRamp {
  std::vector<ToneStop> stops;  // sorted by position
  bool bezier = false;
  float bezier_c1 = 0.33333334f, bezier_c2 = 0.6666667f;
  float softness = 0.32f;
  float highlight_keep = 0.65f;
  bool smooth = false;
};
ToneRamp reset_tone_ramp();
// `tone_stop`: adds (position, value), both limited to 0..1, keeping the
// stops sorted by position (equal positions keep their insertion order).
void add_tone_stop(ToneRamp& ramp, float position, float value);
// `tone_bezier`: the pre-curve on with its two control values (not limited).
void set_tone_bezier(ToneRamp& ramp, float c1, float c2);
// `tone_bezier_off`: the pre-curve off; the control values are kept.
void set_tone_bezier_off(ToneRamp& ramp);
// `tone_ramp_clear`: no stops (the tone pass then only strips marks).
void clear_tone_stops(ToneRamp& ramp);
// `tone_soft`: softness and highlight keep, each limited to 0..1 (NaN 0).
void set_tone_soft(ToneRamp& ramp, float softness, float highlight_keep);
// `tone_smooth`: linear interpolation between stops when the script number,
// read as a 32-bit float, is above 0.5.
void set_tone_smooth(ToneRamp& ramp, double flag);
// `shadow_smooth`: an amount above 0.05 switches on linear interpolation and
// the pre-curve (0.333 + 0.2 s, 0.667 - 0.2 s, each limited to 0..1); any
// other amount switches both off.
void set_shadow_smooth(ToneRamp& ramp, double amount);

// Every code point that is not alphanumeric (ASCII letters and digits, the
// Unicode Alphabetic property, numeric categories) becomes "_".
std::string sanitize_identifier(std::string_view text);

}  // namespace kest::gfx
