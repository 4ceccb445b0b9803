// Lit, near-clipped, fogged 3-D polygons (3 to 8 vertices, fanned from the
// first) and the near-plane clip they share with single triangles.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "gfx/draw_list.hpp"
#include "gfx/scene3d.hpp"

namespace kest::gfx {

inline constexpr std::size_t kMaxPolygonVertices = 8;
inline constexpr std::size_t kMaxClipVertices = 9;  // one plane adds at most one

struct ClipVertex {
  float x = 0, y = 0, z = 0;
  float depth = 0;  // view depth
  Rgb colour = 0;
};

// Clips the convex polygon `in` (at most 9 vertices) to depth > t; crossings
// sit at depth t exactly with colours interpolated per channel. Returns the
// output count (0..9).
std::size_t clip_polygon_near(std::span<const ClipVertex> in,
                              std::array<ClipVertex, kMaxClipVertices>& out, float t);

// The colour of each vertex of a face with normal `normal`: the style's
// colour when flat, else the material shading when a material is set, else
// the smooth-banded light list.
void colour_face_vertices(const Camera& camera, const Scene3d& scene, FaceStyle style, Vec3 normal,
                          std::span<const Vec3> points, std::span<Rgb> colours);

// The whole polygon road: colour (face normal from the first three
// vertices, or `normal` when given), clip, project, fog, fan. Vertices past
// 8 are ignored; fewer than 3, a non-finite coordinate or a polygon wholly
// behind the near plane push nothing.
void push_lit_polygon_3d(DrawList& list, const Camera& camera, const Scene3d& scene,
                         FaceStyle style, std::span<const Vec3> points,
                         const Vec3* normal = nullptr);

}  // namespace kest::gfx
