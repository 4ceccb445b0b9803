// Lit drawing of a placed shape mesh into the draw list: smooth per-vertex
// shading (or flat faces), near-plane clipping, and the wire edges as lines.
#pragma once

#include <cstdint>

#include "gfx/draw_list.hpp"
#include "gfx/scene3d.hpp"
#include "gfx/shape_meshes.hpp"

namespace kest::gfx {

struct ShapeDrawStyle {
  Rgb colour = 0xFFFFFF;        // base colour of the lit faces and colour of the edges
  bool flat_shade = false;      // flat faces take the material colour unlit
  std::uint8_t shade_mode = 2;  // 0 flat faces; 1 smooth, softened rim, no tint; 2+ smooth
  std::uint32_t levels = 4;     // tone bands of the smooth items
};

// Mode 0 filled, 1 edges only, 2 filled then edges pulled 0.03 toward the
// viewer; any other mode draws nothing. Indices must be in range (checked).
void draw_mesh_lit(DrawList& list, const Camera& camera, const Scene3d& scene,
                   const ShapeDrawStyle& style, const Mesh& mesh, std::int32_t mode);

}  // namespace kest::gfx
