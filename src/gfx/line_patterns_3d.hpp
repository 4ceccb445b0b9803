// Segment shapes of the procedural line patterns, built on push_segment_3d
// (near clip, projection, a small pull toward the viewer; no fog and no
// duplicate filter): a rainbow ring, an equilateral-triangle outline and the
// rainbow grid of `vtex_grid`.
#pragma once

#include <cstdint>

#include "gfx/draw_list.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

// A closed ring of n segments around C in the plane of U and V, offset by
// (ou, ov) in that plane, in one rainbow colour that turns with time.
void push_rainbow_ring_3d(DrawList& list, const Camera& camera, std::uint32_t n, Vec3 centre,
                          Vec3 u, Vec3 v, float ou, float ov, float radius, float time,
                          float phase);

// An equilateral triangle inscribed in the circle of radius r, first corner
// at angle `phase`.
void push_triangle_outline_3d(DrawList& list, const Camera& camera, Rgb colour, Vec3 centre, Vec3 u,
                              Vec3 v, float phase, float radius);

struct VtexGrid {
  Vec3 centre{0, 0, 0};
  Vec3 u{1, 0, 0};
  Vec3 v{0, 0, 1};
  std::uint32_t nu = 10, nv = 10;
  float su = 1, sv = 1;
  float time = 0, phase = 0;
};
// nu + 1 lines along V and nv + 1 lines along U, each coloured by its offset.
void draw_vtex_grid(DrawList& list, const Camera& camera, const VtexGrid& grid);

}  // namespace kest::gfx
