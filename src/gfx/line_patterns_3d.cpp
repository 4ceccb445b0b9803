/*
 * Builds the pattern shapes from points placed in the plane spanned by u and v around a centre,
 * and hands each segment to push_segment_3d, which clips, projects and pushes it. Colours come
 * from rainbow, a sine of an angle moved on by time and phase: the ring takes one colour for all
 * its segments, the grid one per line. The point lambdas recompute every point from its index, so
 * a closed shape's last segment ends at index n (or 3), one full turn past the first point.
 */
#include "gfx/line_patterns_3d.hpp"

#include <cmath>
#include <numbers>

#include "gfx/lines_3d.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTurn = 2.0f * kPi;

// sin(angle) * 127 + 128 per channel, phases 0, 2.094 and 4.189, truncated.
Rgb rainbow(float angle) {
  auto channel = [](float v) {
    // sin * 127 + 128 already spans 1..255, so the clamp only acts on NaN or infinite angles;
    // truncation then gives the 0..255 channel.
    return static_cast<std::uint32_t>(clamp_or_low(std::sin(v) * 127.0f + 128.0f, 0.0f, 255.0f));
  };
  return pack_rgb(channel(angle), channel(angle + 2.094f), channel(angle + 4.189f));
}

Vec3 in_plane(Vec3 centre, Vec3 u, Vec3 v, float a, float b) { return centre + u * a + v * b; }

}  // namespace

void push_rainbow_ring_3d(DrawList& list, const Camera& camera, std::uint32_t n, Vec3 centre,
                          Vec3 u, Vec3 v, float ou, float ov, float radius, float time,
                          float phase) {
  if (n == 0) return;
  Rgb colour = rainbow(0.022f * time + phase);
  float turn = 0.009f * time;
  auto point = [&](std::uint32_t i) {
    // Example: n = 4 and turn = 0 put points at 0, π/2, π and 3π/2; i = 4 gives 2π, which lands
    // back on the first point and closes the ring.
    float theta = static_cast<float>(i) * kTurn / static_cast<float>(n) + turn;
    return in_plane(centre, u, v, std::cos(theta) * radius + ou, std::sin(theta) * radius + ov);
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    // The end of segment i is recomputed as the start of segment i + 1, so neighbouring segments
    // share exact end points.
    push_segment_3d(list, camera, colour, point(i), point(i + 1));
  }
}

void push_triangle_outline_3d(DrawList& list, const Camera& camera, Rgb colour, Vec3 centre, Vec3 u,
                              Vec3 v, float phase, float radius) {
  auto point = [&](int k) {
    float theta = phase + static_cast<float>(k) * kTurn / 3.0f;
    return in_plane(centre, u, v, std::cos(theta) * radius, std::sin(theta) * radius);
  };
  for (int k = 0; k < 3; ++k) push_segment_3d(list, camera, colour, point(k), point(k + 1));
}

void draw_vtex_grid(DrawList& list, const Camera& camera, const VtexGrid& g) {
  float e = 0.03f * g.time + g.phase;
  // Half the grid's extent along u: nu = 10 and su = 1 give du = 5, so the lines along v sit at
  // offsets -5 to 5, centred on the centre.
  float du = static_cast<float>(g.nu) * g.su * 0.5f;
  float dv = static_cast<float>(g.nv) * g.sv * 0.5f;
  for (std::uint32_t i = 0; i <= g.nu; ++i) {
    float h = static_cast<float>(i) * g.su - du;
    // Each line's colour depends on its offset h, so lines at the same distance from the centre on
    // either axis share a colour.
    push_segment_3d(list, camera, rainbow(h * 0.15f + e), in_plane(g.centre, g.u, g.v, h, -dv),
                    in_plane(g.centre, g.u, g.v, h, dv));
  }
  for (std::uint32_t j = 0; j <= g.nv; ++j) {
    float h = static_cast<float>(j) * g.sv - dv;
    push_segment_3d(list, camera, rainbow(h * 0.15f + e), in_plane(g.centre, g.u, g.v, -du, h),
                    in_plane(g.centre, g.u, g.v, du, h));
  }
}

}  // namespace kest::gfx
