/*
 * Steps a world of box-shaped bodies. step_rigid_bodies first integrates each body (gravity,
 * velocity, torque into spin, spin into orientation), then resolves each overlapping pair once in
 * index order, so later pairs see the positions and velocities that earlier pairs changed.
 * Contacts use only position and half extents; orientation never affects them. collide_rigid_floor
 * is a separate call made per body.
 */
#include "sim/rigid_body.hpp"

#include <algorithm>
#include <cmath>

namespace kest::sim {
namespace {

// orientation += 0.5 dt (omega (x) orientation), then normalised.
void turn(Quat& q, Vec3 w, float dt) {
  // This is the quaternion product of the pure quaternion omega and q. Renormalising after the
  // update keeps the orientation unit length against step drift.
  const Quat d{w.x * q.w + w.y * q.z - w.z * q.y, -w.x * q.z + w.y * q.w + w.z * q.x,
               w.x * q.y - w.y * q.x + w.z * q.w, -w.x * q.x - w.y * q.y - w.z * q.z};
  const float k = 0.5f * dt;
  q = {q.x + k * d.x, q.y + k * d.y, q.z + k * d.z, q.w + k * d.w};
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q = {q.x / len, q.y / len, q.z / len, q.w / len};
}

void integrate(RigidBody& b, Vec3 gravity, float dt) {
  // The velocity is updated before the position uses it. Torque is cleared so that it acts for one
  // step only.
  b.velocity += gravity * dt;
  b.position += b.velocity * dt;
  b.angular_velocity += b.torque * b.inverse_inertia * dt;
  b.torque = {};
  if (length_squared(b.angular_velocity) > 1e-12f) turn(b.orientation, b.angular_velocity, dt);
}

void resolve_pair(RigidBody& a, RigidBody& b) {
  const Vec3 a_min = a.position - a.half_extents, a_max = a.position + a.half_extents;
  const Vec3 b_min = b.position - b.half_extents, b_max = b.position + b.half_extents;
  const bool touch = b_max.z >= a_min.z && a_min.x <= b_max.x && b_min.x <= a_max.x &&
                     a_min.y <= b_max.y && b_min.y <= a_max.y && a_max.z >= b_min.z;
  if (!touch) return;
  const float overlaps[6] = {b_max.x - a_min.x, a_max.x - b_min.x, b_max.y - a_min.y,
                             a_max.y - b_min.y, b_max.z - a_min.z, a_max.z - b_min.z};
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Infinite coordinates give NaN overlaps, which have no order: no contact.
  if (std::any_of(std::begin(overlaps), std::end(overlaps), [](float o) { return std::isnan(o); }))
    return;
  int best = 0;
  for (int k = 1; k < 6; ++k) {
    // The smallest overlap picks the axis of least penetration. The normal points from b toward a,
    // so pushing a along n separates them.
    if (overlaps[k] < overlaps[best]) best = k;
  }
  const float depth = overlaps[best];
  const Vec3 n = normals[best];
  const float v = dot(a.velocity - b.velocity, n);
  // A separating pair gets neither an impulse nor a position correction.
  if (v > 0) return;
  const float e = (a.restitution + b.restitution) / 2;
  const float inv_a = rigid_inverse_mass(a), inv_b = rigid_inverse_mass(b);
  const float s = std::fmax(inv_a + inv_b, 1e-6f);
  // Dividing j by mass below equals scaling by the inverse mass. Example: two unit masses with e =
  // 0.6 and v = -2 give s = 2 and j = 1.6, so the relative speed along n becomes 1.2, which is -e
  // v.
  const float j = -(1 + e) * v / s;
  if (inv_a > 0) a.velocity += n * j / a.mass;
  if (inv_b > 0) b.velocity -= n * j / b.mass;
  // 80% of the depth is split by inverse mass, and an immovable body stays put. Example: equal
  // unit masses with depth 0.1 give c = 0.04, and each body moves 0.04.
  const float c = depth * 0.8f / s;
  a.position += n * (inv_a * c);
  b.position -= n * (inv_b * c);
}

}  // namespace

RigidBody make_rigid_body(Vec3 position, float mass) {
  RigidBody b;
  b.position = position;
  b.mass = mass;
  // This is the inertia of a solid ball, 0.4 m r^2 with r = 0.5.
  b.inverse_inertia = 1 / (0.4f * std::fmax(mass, 1e-6f) * 0.5f * 0.5f);
  return b;
}

float rigid_inverse_mass(const RigidBody& body) { return body.mass > 0 ? 1 / body.mass : 0; }

void step_rigid_bodies(RigidWorld& world, float dt) {
  for (RigidBody& b : world.bodies) integrate(b, world.gravity, dt);
  const std::size_t n = world.bodies.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) resolve_pair(world.bodies[i], world.bodies[j]);
  }
}

void collide_rigid_floor(RigidBody& b, float floor, float restitution, float friction) {
  // The negated comparisons leave a body with NaN coordinates untouched.
  if (!(floor > b.position.y - b.half_extents.y) || !(b.velocity.y < 0)) return;
  b.position.y = floor + b.half_extents.y;
  const float r = std::max({b.half_extents.x, b.half_extents.y, b.half_extents.z, 0.001f});
  const float vx = b.velocity.x, vz = b.velocity.z;
  // Horizontal speed over the largest half extent becomes spin, scaled by friction.
  b.angular_velocity.z -= vx / r * friction;
  b.angular_velocity.x += vz / r * friction;
  // Friction 1 keeps 70% of the horizontal speed.
  const float keep = 1 - 0.3f * friction;
  b.velocity.x *= keep;
  b.velocity.z *= keep;
  b.velocity.y = -b.velocity.y * restitution;
}

}  // namespace kest::sim
