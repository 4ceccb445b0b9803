// Rigid bodies: unit cubes under one gravity that spin, bounce off a floor on
// request and push each other apart when their axis-aligned boxes overlap.
// The orientation only turns; boxes stay aligned with the axes for contacts.
#pragma once

#include <vector>

#include "sim/vec3.hpp"

namespace kest::sim {

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

struct RigidBody {
  Quat orientation;
  Vec3 position;
  Vec3 velocity;
  float mass = 1;  // stored as given; 0 or less (or NaN) makes the body immovable
  float restitution = 0.6f;
  Vec3 half_extents{0.5f, 0.5f, 0.5f};
  Vec3 angular_velocity;  // radians per second about the world axes
  Vec3 torque;            // used and cleared by the next step
  float inverse_inertia = 0;
};

struct RigidWorld {
  std::vector<RigidBody> bodies;
  Vec3 gravity{0, -9.81f, 0};
};

// A body at rest with identity orientation; inverse inertia that of a solid
// ball of radius 0.5 with the mass raised to at least 1e-6.
RigidBody make_rigid_body(Vec3 position, float mass);

// 1 / mass for a positive mass, else 0: such a body takes no impulse and is
// not pushed out of overlaps.
float rigid_inverse_mass(const RigidBody& body);

// Integrates every body, then resolves every overlapping pair once (i < j).
void step_rigid_bodies(RigidWorld& world, float dt);

// Floor at y = floor below the body: a body sinking into it is put on top,
// rebounds with `restitution`, loses horizontal speed to `friction` and starts
// to roll. A body above the floor or moving up is left alone.
void collide_rigid_floor(RigidBody& body, float floor, float restitution, float friction);

}  // namespace kest::sim
