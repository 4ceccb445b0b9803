/*
 * Turns 3-D triangles into draw-list items. Coloured-vertex triangles are clipped against the
 * camera's near threshold, projected, and pushed as a polygon fan whose colours are packed from
 * unit channels. Lit triangles that lie wholly in front of the near plane are coloured, fogged and
 * projected straight into one shaded triangle. Any other lit triangle goes to the polygon path.
 */
#include "gfx/triangles_3d.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/polygons_3d.hpp"

namespace kest::gfx {
namespace {

// Clamps to 0..1 and truncates the scaled value: 0.5 gives 127.5 and then 127, and 1.0 gives 255.
std::uint32_t unit_to_channel(float c) {
  float v = std::min(std::max(c, 0.0f), 1.0f) * 255.0f;
  return v > 0.0f ? static_cast<std::uint32_t>(v) : 0u;  // NaN gives 0
}

bool finite(const ColourVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// Walks each edge a→b, keeping a when it lies beyond t and adding the point where the edge crosses
// t. One vertex beyond gives 3 outputs, two give 4, none gives 0. The divisor is never zero, since
// the two depths lie on opposite sides of t.
ClippedTriangle clip_triangle_near(const std::array<ColourVertex, 3>& v,
                                   const std::array<float, 3>& depth, float t) {
  ClippedTriangle out;
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t j = (i + 1) % 3;
    const ColourVertex& a = v[i];
    const ColourVertex& b = v[j];
    bool a_in = depth[i] > t, b_in = depth[j] > t;
    if (a_in) out.v[out.count++] = a;
    if (a_in != b_in) {
      // Depths 2 and 0 with t = 1 give s = (1-2)/(0-2) = 0.5, the edge's midpoint.
      float s = (t - depth[i]) / (depth[j] - depth[i]);
      auto at = [s](float p, float q) { return p + (q - p) * s; };
      out.v[out.count++] = ColourVertex{at(a.x, b.x), at(a.y, b.y), at(a.z, b.z),
                                        at(a.r, b.r), at(a.g, b.g), at(a.b, b.b)};
    }
  }
  return out;
}

void push_lit_triangle_3d(DrawList& list, const Camera& camera, const Scene3d& scene,
                          FaceStyle style, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const std::array<Vec3, 3> points{p0, p1, p2};
  const Vec3* normal = scene.normal_override ? &*scene.normal_override : nullptr;
  // A triangle wholly in front of the near plane (nearly every one) comes
  // out of the polygon clip unchanged: it skips the clip and the fan and is
  // pushed as the one item the polygon road would push.
  const float t = camera.near_threshold();
  // Non-finite points fail this test, so they take the polygon path rather than being dropped
  // here.
  const bool in_front =
      finite(p0) && finite(p1) && finite(p2) && camera.view_depth(p0.x, p0.y, p0.z) > t &&
      camera.view_depth(p1.x, p1.y, p1.z) > t && camera.view_depth(p2.x, p2.y, p2.z) > t;
  if (!in_front) {
    push_lit_polygon_3d(list, camera, scene, style, points, normal);
    return;
  }
  const Vec3 face_normal = normal ? *normal : cross(p1 - p0, p2 - p0);
  std::array<Rgb, 3> colours{};
  colour_face_vertices(camera, scene, style, face_normal, points, colours);
  std::array<ScreenVertex, 3> screen{};
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3& p = points[i];
    Camera::Projected q = camera.project_point(p.x, p.y, p.z);
    // One unprojectable vertex drops the whole triangle, and nothing is pushed.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    screen[i] = {q.x, q.y, q.depth, apply_depth_fog(scene.fog, colours[i], q.depth)};
  }
  list.push_shaded_triangle(screen[0], screen[1], screen[2], style.flat, 3);
}

void push_shaded_triangle_3d(DrawList& list, const Camera& camera, const ColourVertex& a,
                             const ColourVertex& b, const ColourVertex& c) {
  if (!finite(a) || !finite(b) || !finite(c)) return;
  std::array<ColourVertex, 3> v{a, b, c};
  std::array<float, 3> depth{};
  for (std::size_t i = 0; i < 3; ++i) depth[i] = camera.view_depth(v[i].x, v[i].y, v[i].z);
  float t = camera.near_threshold();
  if (depth[0] <= t && depth[1] <= t && depth[2] <= t) return;
  ClippedTriangle clipped = clip_triangle_near(v, depth, t);
  if (clipped.count < 3) return;
  // Four slots, the most that clip_triangle_near can produce.
  std::array<ScreenVertex, 4> screen{};
  for (std::size_t i = 0; i < clipped.count; ++i) {
    const ColourVertex& p = clipped.v[i];
    Camera::Projected q = camera.project_point(p.x, p.y, p.z);
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    screen[i] = {q.x, q.y, q.depth,
                 pack_rgb(unit_to_channel(p.r), unit_to_channel(p.g), unit_to_channel(p.b))};
  }
  list.push_polygon_fan(std::span(screen).first(clipped.count), false, 0);
}

}  // namespace kest::gfx
