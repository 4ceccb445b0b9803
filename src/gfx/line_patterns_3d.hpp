// Segment shapes of the procedural line patterns, built on push_segment_3d
// (near clip, projection, a small pull toward the viewer; no fog and no
// duplicate filter): a rainbow ring, an equilateral-triangle outline, the
// rainbow grid of `vtex_grid` and the spiral shell of `orb_shell`.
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

struct OrbShell {
  Vec3 centre{0, 0, 0};
  float radius = 1;
  float yaw = 0, tilt = 0;
  int count = 10;  // spirals per direction, limited to 1..48 by the caller
  float r = 230, g = 230, b = 235;
};
struct OrbPoint {
  Vec3 position;
  float brightness;  // 0..1, bright on the side toward the viewer
};
// The point at t (0 = the pole) of the spiral from azimuth a turning in
// direction k (+1 or -1).
OrbPoint orb_shell_point(const OrbShell& orb, float a, float k, float t);
// 2 x count spirals of 96 segments each, pushed at their mean depth.
void draw_orb_shell(DrawList& list, const Camera& camera, const OrbShell& orb);

}  // namespace kest::gfx
