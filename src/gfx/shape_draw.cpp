/*
 * Turns a mesh into draw-list pushes for one camera and scene: filled faces through a
 * per-vertex-lit smooth path or a per-face flat path, and optionally edge lines. Each path takes
 * view depths, skips geometry wholly at or behind the camera's near threshold, clips what crosses
 * it, projects, and drops anything whose screen position is not finite. draw_mesh_lit picks what
 * to draw from the mode. Mode 0 draws faces only, 1 edges only, and 2 both, with the edges' sort
 * depth pulled nearer.
 */
#include "gfx/shape_draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "gfx/triangles_3d.hpp"

namespace kest::gfx {
namespace {

// `!(v > 0)` sends negatives and NaN to 0, and values above 1 clamp to 255; the product is
// truncated, so 0.5 gives 127.
std::uint32_t unit_channel(float v) {
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(v, 1.0f) * 255.0f);
}

// Reads the 8-bit channel at `shift` as a fraction of 255; a byte of 0x80 gives about 0.502.
float channel_unit(Rgb c, int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.0f; }

// at() throws std::out_of_range on a bad index instead of reading past the positions.
Vec3 depth_point(const Mesh& mesh, std::uint32_t i) { return mesh.positions.at(i); }

// Clips the coloured triangle and projects the remaining polygon; false when
// nothing is left or a projection is not finite.
bool project_clipped(const Camera& camera, const std::array<ColourVertex, 3>& v,
                     const std::array<float, 3>& depth, float near,
                     std::array<ScreenVertex, 4>& out, std::size_t& count) {
  ClippedTriangle clipped = clip_triangle_near(v, depth, near);
  count = clipped.count;
  // Fewer than three vertices means the near plane removed the whole triangle; clipping yields at
  // most four, which `out` is sized for.
  if (count < 3) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const ColourVertex& p = clipped.v[i];
    Camera::Projected q = camera.project_point(p.x, p.y, p.z);
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    // Colours are packed after clipping, so vertices created on the near plane carry colours
    // interpolated by the clipper.
    out[i] = {q.x, q.y, q.depth, pack_rgb(unit_channel(p.r), unit_channel(p.g), unit_channel(p.b))};
  }
  return true;
}

// What draw_smooth keeps per mesh vertex between the triangles that share
// it: shading and projection are pure functions of the vertex, so each is
// worked out once. A triangle wholly in front of the near plane is its three
// vertices unchanged; only triangles that cross the plane are clipped.
struct SmoothVertex {
  float depth = 0;
  // A vertex is projected lazily, on its first fully visible triangle, and whether that projection
  // was finite is kept for every later triangle that shares it.
  bool projected = false, finite = false;
  ScreenVertex screen{};
};
struct SmoothScratch {
  std::vector<SmoothVertex> vertices;
  std::vector<std::array<float, 3>> colours;
};

void draw_smooth(DrawList& list, const Camera& camera, const Scene3d& scene,
                 const ShapeDrawStyle& style, const Mesh& mesh, SmoothScratch& scratch) {
  VertexLighting params = scene.vertex;
  // Shade mode 1 drops the normal tint and cuts the rim light to 40 percent.
  if (style.shade_mode == 1) {
    params.normal_tint = false;
    params.rim_strength *= 0.4f;
  }
  const std::array<float, 3> base{channel_unit(style.colour, 16), channel_unit(style.colour, 8),
                                  channel_unit(style.colour, 0)};
  const Vec3 eye{camera.target_x, camera.target_y, camera.target_z};
  const float near = camera.near_threshold();
  std::vector<SmoothVertex>& cache = scratch.vertices;
  std::vector<std::array<float, 3>>& colours = scratch.colours;
  // assign() resets every entry, so projection flags from an earlier mesh in the same scratch are
  // never reused.
  cache.assign(mesh.positions.size(), SmoothVertex{});
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3& p = mesh.positions[i];
    cache[i].depth = camera.view_depth(p.x, p.y, p.z);
  }
  // Every vertex at once, four to a vector (the smooth path has a normal
  // per vertex); a vertex of no drawn triangle is shaded for nothing.
  colours.resize(mesh.positions.size());
  light_mesh_vertices(base, mesh.normals, mesh.positions, eye, scene.lights, params, colours);
  for (const auto& tri : mesh.triangles) {
    SmoothVertex& a = cache.at(tri[0]);
    SmoothVertex& b = cache.at(tri[1]);
    SmoothVertex& c = cache.at(tri[2]);
    // The test is `<=`, so a vertex exactly on the near threshold counts as behind.
    if (a.depth <= near && b.depth <= near && c.depth <= near) continue;
    if (a.depth > near && b.depth > near && c.depth > near) {
      bool finite = true;
      for (std::uint32_t k : tri) {
        SmoothVertex& sv = cache[k];
        if (!sv.projected) {
          const Vec3& p = mesh.positions[k];
          Camera::Projected q = camera.project_point(p.x, p.y, p.z);
          sv.finite = std::isfinite(q.x) && std::isfinite(q.y);
          const auto& col = colours[k];
          sv.screen = {q.x, q.y, q.depth,
                       pack_rgb(unit_channel(col[0]), unit_channel(col[1]), unit_channel(col[2]))};
          sv.projected = true;
        }
        finite = finite && sv.finite;
      }
      // A non-finite vertex drops only the triangles that use it.
      if (finite) list.push_shaded_triangle(a.screen, b.screen, c.screen, false, style.levels);
      continue;
    }
    // A crossing triangle is clipped on its own, and the new vertices it gets are not cached.
    std::array<float, 3> depth{a.depth, b.depth, c.depth};
    std::array<ColourVertex, 3> v{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec3& p = mesh.positions[tri[k]];
      const auto& col = colours[tri[k]];
      v[k] = {p.x, p.y, p.z, col[0], col[1], col[2]};
    }
    std::array<ScreenVertex, 4> screen{};
    std::size_t count = 0;
    if (!project_clipped(camera, v, depth, near, screen, count)) continue;
    // The clipped polygon goes in whole as a fan, which keeps its interpolated vertex colours.
    list.push_polygon_fan(std::span(screen).first(count), false, style.levels);
  }
}

void draw_flat(DrawList& list, const Camera& camera, const Scene3d& scene,
               const ShapeDrawStyle& style, const Mesh& mesh) {
  const float near = camera.near_threshold();
  for (const auto& tri : mesh.triangles) {
    Vec3 a = depth_point(mesh, tri[0]), b = depth_point(mesh, tri[1]),
         c = depth_point(mesh, tri[2]);
    // The flat path repeats view depth for a shared vertex in each triangle that uses it.
    std::array<float, 3> depth{camera.view_depth(a.x, a.y, a.z), camera.view_depth(b.x, b.y, b.z),
                               camera.view_depth(c.x, c.y, c.z)};
    Rgb colour = style.colour;
    if (!style.flat_shade) {
      // The unnormalised face normal takes its sign from the winding order, and the light is
      // evaluated at the centroid.
      Vec3 n = cross(b - a, c - a);
      Vec3 m = (a + b + c) * (1.0f / 3.0f);
      colour = light_color_banded(style.colour, n, m, scene.lights, scene.ambient());
    }
    if (depth[0] <= near && depth[1] <= near && depth[2] <= near) continue;
    std::array<ColourVertex, 3> v{ColourVertex{a.x, a.y, a.z}, ColourVertex{b.x, b.y, b.z},
                                  ColourVertex{c.x, c.y, c.z}};
    std::array<ScreenVertex, 4> s{};
    std::size_t count = 0;
    if (!project_clipped(camera, v, depth, near, s, count)) continue;
    // Fans out from the first vertex: three vertices give one triangle and four give two, all in
    // the one face colour.
    for (std::size_t k = 2; k < count; ++k) {
      list.push_triangle(colour, s[0].x, s[0].y, s[0].depth, s[k - 1].x, s[k - 1].y, s[k - 1].depth,
                         s[k].x, s[k].y, s[k].depth);
    }
  }
}

void draw_edges(DrawList& list, const Camera& camera, const ShapeDrawStyle& style, const Mesh& mesh,
                float pull) {
  const float near = camera.near_threshold();
  for (const auto& e : mesh.edges) {
    Vec3 a = depth_point(mesh, e[0]), b = depth_point(mesh, e[1]);
    float da = camera.view_depth(a.x, a.y, a.z), db = camera.view_depth(b.x, b.y, b.z);
    if (da <= near && db <= near) continue;
    if (da <= near || db <= near) {
      // Exactly one end is at or behind the near threshold, so db - da is non-zero. With da 0, db
      // 2 and near 0.5, t is 0.25.
      float t = (near - da) / (db - da);
      Vec3 cut = a + (b - a) * t;
      if (da <= near) {
        a = cut;
        da = near;
      } else {
        b = cut;
        db = near;
      }
    }
    Camera::Projected p = camera.project_point(a.x, a.y, a.z);
    Camera::Projected q = camera.project_point(b.x, b.y, b.z);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) {
      continue;
    }
    // The key is the mean depth less `pull`; far-first sorting then draws a pulled line after
    // faces of the same depth, so it lands on top.
    list.push_line(style.colour, (da + db) / 2 - pull, p.x, p.y, q.x, q.y);
  }
}

}  // namespace

void draw_mesh_lit(DrawList& list, const Camera& camera, const Scene3d& scene,
                   const ShapeDrawStyle& style, const Mesh& mesh, std::int32_t mode) {
  SmoothScratch scratch;
  // Any mode outside 0..2 draws nothing.
  if (mode < 0 || mode > 2) return;
  if (mode != 1) {
    // The smooth path needs one normal per position and a non-zero shade_mode; otherwise faces are
    // lit once each.
    bool smooth = mesh.normals.size() == mesh.positions.size() && style.shade_mode != 0;
    if (smooth) {
      draw_smooth(list, camera, scene, style, mesh, scratch);
    } else {
      draw_flat(list, camera, scene, style, mesh);
    }
  }
  if (mode != 0) draw_edges(list, camera, style, mesh, mode == 2 ? 0.03f : 0.0f);
}

}  // namespace kest::gfx
