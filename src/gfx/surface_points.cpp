/*
 * Maps (u, v) to a point on the surface chosen by surface_kind, turning u into an azimuth a = u *
 * sweep about the vertical axis through the origin.
 */
#include "gfx/surface_points.hpp"

#include <cmath>

namespace kest::gfx {

Vec3 eval_surface_point(const SurfaceDesc& d, float u, float v) {
  const float cx = d.origin_x, cy = d.origin_y, cz = d.origin_z, r = d.size;
  const float a = u * d.sweep;
  switch (d.surface_kind) {
    case 0:
      return {cx + (u - 0.5f) * 2 * r, cy, cz + (v - 0.5f) * 2 * r};
    case 2:
      return {cx + r * std::cos(a), cy + d.extent * (v - 0.5f), cz + r * std::sin(a)};
    case 3: {
      // The radius shrinks linearly to the apex at v = 1.
      float rr = (1 - v) * r;
      return {cx + rr * std::cos(a), cy + d.extent * (v - 0.5f), cz + rr * std::sin(a)};
    }
    case 4: {
      // v = 0 is the bottom pole; half the polar span gives a lower cap.
      float phi = v * d.polar / 2;
      return {cx + r * std::cos(a) * std::sin(phi), cy - r * std::cos(phi),
              cz + r * std::sin(a) * std::sin(phi)};
    }
    default: {
      float phi = v * d.polar;
      return {cx + r * std::cos(a) * std::sin(phi), cy + r * std::cos(phi),
              cz + r * std::sin(a) * std::sin(phi)};
    }
  }
}

}  // namespace kest::gfx
