// Simulation records of the interpreter: soft bodies, rigid bodies, liquids.
// (Filled in by the simulation work; empty until then.)
#pragma once

#include <array>
#include <vector>

namespace kest::sim {

struct SoftBody {};
struct RigidBody {};
struct LiquidGrid {};

struct RigidWorld {
  std::vector<RigidBody> bodies;
  std::array<float, 3> gravity = {0.0f, -9.81f, 0.0f};
};

}  // namespace kest::sim
