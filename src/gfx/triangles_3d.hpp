// Single 3-D triangles: the lit triangle of `draw_triangle_3d` and baked
// meshes, and the per-vertex-coloured triangle of the lit shape meshes and
// the ground glows, each clipped at the near plane into one or two items.
#pragma once

#include <array>
#include <cstddef>

#include "gfx/draw_list.hpp"
#include "gfx/scene3d.hpp"

namespace kest::gfx {

// A world vertex with a colour as 0..1 floats.
struct ColourVertex {
  float x = 0, y = 0, z = 0;
  float r = 0, g = 0, b = 0;
};

struct ClippedTriangle {
  std::array<ColourVertex, 4> v{};
  std::size_t count = 0;  // 0, 3 or 4, in walk order
};

// Clips to view depth > t, interpolating all six components on crossings.
ClippedTriangle clip_triangle_near(const std::array<ColourVertex, 3>& v,
                                   const std::array<float, 3>& depth, float t);

// Lights (with the normal override when the scene has one), clips, projects,
// fogs and pushes 1 or 2 shaded items with 3 tone bands.
void push_lit_triangle_3d(DrawList& list, const Camera& camera, const Scene3d& scene,
                          FaceStyle style, const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Clips, projects and pushes 1 or 2 shaded items without bands, fog or mark.
void push_shaded_triangle_3d(DrawList& list, const Camera& camera, const ColourVertex& a,
                             const ColourVertex& b, const ColourVertex& c);

}  // namespace kest::gfx
