/*
 * Turns a mouse position into a picking ray: the offset from the image centre over the focal
 * length gives the direction (a, b, 1), which is rotated by pitch, then yaw, normalised and sent
 * from the orbit target.
 */
#include "window/mouse_ray.hpp"

#include <algorithm>
#include <cmath>

namespace kest::window {

std::array<float, 6> mouse_ray(const RayCamera& c, float mx, float my) {
  float a = (mx - c.centre_x) / c.focal;
  float b = (my - c.centre_y) / c.focal;
  float k = c.cos_pitch - b * c.sin_pitch;
  float x = k * c.sin_yaw + a * c.cos_yaw;
  float y = b * c.cos_pitch + c.sin_pitch;
  float z = k * c.cos_yaw - a * c.sin_yaw;
  float n = std::max(std::sqrt(x * x + y * y + z * z), 0.000001f);
  return {c.target_x, c.target_y, c.target_z, x / n, y / n, z / n};
}

}  // namespace kest::window
