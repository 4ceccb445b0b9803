// The picking ray under the mouse: from the orbit camera's target along the
// unit direction through the mouse position.
#pragma once

#include <array>

namespace kest::window {

struct RayCamera {
  float cos_yaw = 1, sin_yaw = 0, cos_pitch = 1, sin_pitch = 0;
  float centre_x = 0, centre_y = 0, focal = 1;
  float target_x = 0, target_y = 0, target_z = 0;
};

// [ox, oy, oz, dx, dy, dz] for the mouse at (mx, my).
std::array<float, 6> mouse_ray(const RayCamera& camera, float mx, float my);

}  // namespace kest::window
