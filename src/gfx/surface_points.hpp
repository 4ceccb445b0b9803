// Points of parametric surfaces for drawing grids wrapped onto 3-D shapes:
// (u, v) in 0..1 to a world point on a square, cylinder, cone, bowl or
// sphere around a centre.
#pragma once

#include <cstdint>

#include "gfx/lighting.hpp"

namespace kest::gfx {

struct SurfaceDesc {
  std::uint32_t surface_kind = 1;  // 0 square, 2 cylinder, 3 cone, 4 bowl, else sphere
  float origin_x = 0;
  float size = 1;  // half-width of the square, radius of the others
  float origin_y = 0;
  float origin_z = 0;
  float sweep = 6.2831855f;  // angle covered by u
  float extent = 2;          // height of the cylinder and the cone
  float polar = 3.1415927f;  // polar angle covered by v
};

Vec3 eval_surface_point(const SurfaceDesc& d, float u, float v);

}  // namespace kest::gfx
