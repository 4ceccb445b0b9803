// Soft bodies: squashy balls of particles held together by distance
// constraints and a pull back toward their round shape, moved by Verlet
// integration (position - previous position is a particle's velocity per step).
#pragma once

#include <cstddef>
#include <vector>

#include "sim/vec3.hpp"

namespace kest::sim {

struct SoftParticle {
  Vec3 position;
  Vec3 previous;
  Vec3 velocity;  // (position - previous) x velocity factor, written by each step
};

struct SoftConstraint {
  std::size_t i = 0, j = 0;
  float rest_length = 0;
  float stiffness = 0;
};

struct SoftBody {
  std::vector<SoftParticle> particles;
  std::vector<SoftConstraint> constraints;  // solved in this order
  float velocity_factor = 0.98f;
  float shape_radius = 0;
  float shape_strength = 0.12f;
};

// 86 particles: two poles, then seven rings of twelve from the top pole down;
// 180 constraints (84 ring, 72 meridian, 24 pole) for a radius other than 0.
SoftBody build_soft_ball(Vec3 centre, float radius);

// Four substeps of dt / 4 under `gravity`, then non-finite particles are
// repaired, per-step motion limited to 1.5 and the velocities written.
void step_soft_body(SoftBody& body, Vec3 gravity, float dt);

// Floor at y = floor on the side of larger y: particles past it are put on it
// and rebound (bounce limited to 0..0.99) or come to rest when slow.
void set_soft_bounce(std::vector<SoftParticle>& particles, float floor, float bounce);

// Keeps particles in the box [min, max]: a clamped particle keeps moving toward
// the wall it touched at its former speed times `restitution` (no rebound).
void contain_soft_body(std::vector<SoftParticle>& particles, Vec3 min, Vec3 max, float restitution);

// Steers the spin halfway toward `axis` (normalised) x `speed`, about the
// centroid, without moving the centre.
void spin_soft_body(std::vector<SoftParticle>& particles, Vec3 axis, float speed);

// Adds direction / |direction| x strength to every particle's velocity.
void kick_soft_body(std::vector<SoftParticle>& particles, Vec3 direction, float strength);

// The angular velocity about the centroid from the stored velocities.
Vec3 soft_angular_velocity(const std::vector<SoftParticle>& particles);
float soft_angular_speed(const std::vector<SoftParticle>& particles);

// Spread of the particles' distances from the centroid over their mean, 0..1.
float measure_soft_deformation(const std::vector<SoftParticle>& particles);

// Mean position of the finite particles, (0, 0, 0) when there is none.
Vec3 compute_soft_centroid(const std::vector<SoftParticle>& particles);

}  // namespace kest::sim
