/*
 * Turns a 3-D polygon into screen-space fan triangles in a fixed order: vertex colours from the
 * face normal, clipping at the camera's near depth, projection and fog, then a fan from the first
 * vertex. Lighting runs before clipping, so vertices made on the near plane take colours
 * interpolated between their edge's ends rather than being lit. Polygons are capped at 8 vertices
 * and one clip adds at most one, which lets every buffer be a fixed std::array.
 */
#include "gfx/polygons_3d.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

// Linear per channel from a to b; s 0.25 between 0 and 200 gives 50, then clamped to 0..255 and
// truncated.
Rgb mix_clipped(Rgb a, Rgb b, float s) {
  auto channel = [s](std::uint32_t ca, std::uint32_t cb) {
    float v = static_cast<float>(ca) + (static_cast<float>(cb) - static_cast<float>(ca)) * s;
    return static_cast<std::uint32_t>(clamp_or_low(v, 0.0f, 255.0f));
  };
  return pack_rgb(channel((a >> 16) & 0xFF, (b >> 16) & 0xFF),
                  channel((a >> 8) & 0xFF, (b >> 8) & 0xFF), channel(a & 0xFF, b & 0xFF));
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

std::size_t clip_polygon_near(std::span<const ClipVertex> in,
                              std::array<ClipVertex, kMaxClipVertices>& out, float t) {
  // Inputs past 9 are dropped, and the closing edge then runs from vertex 8 back to vertex 0.
  std::size_t n = std::min(in.size(), kMaxClipVertices);
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % n];
    // A vertex exactly at t counts as outside, but the edge to an inside neighbour adds a crossing
    // with s 0, which reproduces it.
    bool a_in = a.depth > t, b_in = b.depth > t;
    if (a_in && count < kMaxClipVertices) out[count++] = a;
    if (a_in != b_in && count < kMaxClipVertices) {
      // a and b lie on different sides, so the divisor is non-zero; depths 0.5 and 2.5 with t 1
      // give s 0.25.
      float s = (t - a.depth) / (b.depth - a.depth);
      out[count++] = ClipVertex{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s,
                                t, mix_clipped(a.colour, b.colour, s)};
    }
  }
  return count;
}

void colour_face_vertices(const Camera& camera, const Scene3d& scene, FaceStyle style, Vec3 normal,
                          std::span<const Vec3> points, std::span<Rgb> colours) {
  std::size_t n = std::min(points.size(), colours.size());
  // Neither flat nor material: every vertex is lit in one batched call; the loop handles the other
  // cases.
  if (!style.flat && !scene.material) {
    light_color_banded_poly_points(style.colour, normal, points.first(n), scene.lights,
                                   scene.ambient(), colours.first(n));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& p = points[i];
    if (style.flat) {
      colours[i] = style.colour;
    } else if (scene.material) {
      // Direction from the vertex toward (centre_x, centre_y, distance), passed as the view
      // vector.
      Vec3 view{camera.centre_x - p.x, camera.centre_y - p.y, camera.distance - p.z};
      colours[i] =
          shade_polygon_lights(*scene.material, normal, view, p, scene.lights, scene.ambient());
    } else {
      colours[i] = light_color_banded_poly(style.colour, normal, p, scene.lights, scene.ambient());
    }
  }
}

void push_lit_polygon_3d(DrawList& list, const Camera& camera, const Scene3d& scene,
                         FaceStyle style, std::span<const Vec3> points, const Vec3* normal) {
  std::size_t n = std::min(points.size(), kMaxPolygonVertices);
  if (n < 3) return;
  points = points.first(n);
  if (!std::all_of(points.begin(), points.end(), finite)) return;

  // Unnormalised; the winding of the first three vertices sets its direction, and collinear ones
  // give a zero normal.
  Vec3 face_normal = normal ? *normal : cross(points[1] - points[0], points[2] - points[0]);
  std::array<Rgb, kMaxPolygonVertices> colours{};
  colour_face_vertices(camera, scene, style, face_normal, points, colours);

  std::array<ClipVertex, kMaxPolygonVertices> clip_in{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& p = points[i];
    // Each vertex carries its view depth so the clip can compare it with near_threshold.
    clip_in[i] = {p.x, p.y, p.z, camera.view_depth(p.x, p.y, p.z), colours[i]};
  }
  std::array<ClipVertex, kMaxClipVertices> clipped{};
  std::size_t m = clip_polygon_near(std::span(clip_in).first(n), clipped, camera.near_threshold());
  if (m < 3) return;

  std::array<ScreenVertex, kMaxClipVertices> screen{};
  for (std::size_t i = 0; i < m; ++i) {
    const ClipVertex& c = clipped[i];
    Camera::Projected q = camera.project_point(c.x, c.y, c.z);
    // Only float rounding at an extreme camera distance can get here.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    // Fog uses the projected depth after clipping, so new vertices are fogged at the near plane's
    // depth.
    screen[i] = {q.x, q.y, q.depth, apply_depth_fog(scene.fog, c.colour, q.depth)};
  }
  list.push_polygon_fan(std::span(screen).first(m), style.flat, 3);
}

}  // namespace kest::gfx
