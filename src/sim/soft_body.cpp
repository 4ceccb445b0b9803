/*
 * A soft ball made of particles and stepped by Verlet integration, where velocity is implied by
 * position minus previous. build_soft_ball places two poles and 7 rings of 12 particles, then adds
 * distance constraints along each ring, between neighbouring rings, and from each pole to its
 * nearest ring. step_soft_body runs four substeps of Verlet, one constraint pass and a shape pull,
 * then repairs non-finite particles, caps each step at 1.5 and derives velocities. The bounce,
 * containment, kick and spin functions change motion by editing `previous`.
 */
#include "sim/soft_body.hpp"

#include <algorithm>
#include <cmath>

namespace kest::sim {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr std::size_t kRings = 7, kRingSize = 12;
constexpr float kBallStiffness = 0.9f;
constexpr float kMaxStepLength = 1.5f;

std::size_t ring_particle(std::size_t ring, std::size_t k) {
  // Particles 0 and 1 are the poles, and ring r starts at 2 + 12 (r - 1). k wraps, so k = 12 on
  // ring 1 gives 2, which closes the ring.
  return 2 + kRingSize * (ring - 1) + k % kRingSize;
}

void add_constraint(SoftBody& body, std::size_t i, std::size_t j) {
  const Vec3 d = body.particles[j].position - body.particles[i].position;
  const float d2 = length_squared(d);
  // Coincident pairs, such as those of a zero radius, get no constraint.
  if (d2 > 0) body.constraints.push_back({i, j, std::sqrt(d2), kBallStiffness});
}

void solve_constraints(SoftBody& body) {
  for (const SoftConstraint& k : body.constraints) {
    Vec3& pi = body.particles[k.i].position;
    Vec3& pj = body.particles[k.j].position;
    const Vec3 d = pj - pi;
    const float len = length(d);
    // The negated test also skips NaN lengths.
    if (!(len >= 1e-6f)) continue;
    // Each end moves by half of stiffness times the error. Example: length 1.2, rest 1 and
    // stiffness 0.9 move each end 0.09.
    const Vec3 c = d / len * (len - k.rest_length) * k.stiffness * 0.5f;
    pi += c;
    pj -= c;
  }
}

// Pulls each particle toward the sphere of the shape radius around the
// centroid; the mean pull is removed so the centroid stays.
void keep_shape(SoftBody& body) {
  if (!(body.shape_radius > 0) || !(body.shape_strength > 0) || body.particles.empty()) return;
  const Vec3 centre = compute_soft_centroid(body.particles);
  std::vector<Vec3> pulls(body.particles.size());
  Vec3 sum;
  for (std::size_t k = 0; k < body.particles.size(); ++k) {
    const Vec3 p = body.particles[k].position;
    const Vec3 e = p - centre;
    const float dist = length(e);
    // A particle at the centroid keeps a zero pull.
    if (dist > 1e-5f) pulls[k] = (e / dist * body.shape_radius + centre - p) * body.shape_strength;
    sum += pulls[k];
  }
  // Subtracting the mean pull keeps the centroid where it was.
  const Vec3 mean = sum / static_cast<float>(body.particles.size());
  for (std::size_t k = 0; k < body.particles.size(); ++k) {
    body.particles[k].position += pulls[k] - mean;
  }
}

void substep(SoftBody& body, Vec3 gravity, float h) {
  for (SoftParticle& p : body.particles) {
    // This is the position-Verlet update x + (x - previous) + g h^2.
    const Vec3 next = p.position * 2.0f - p.previous + gravity * h * h;
    p.previous = p.position;
    p.position = next;
  }
  solve_constraints(body);
  keep_shape(body);
}

// One axis of the box; the max test follows the min test on every axis.
void contain_axis(float& p, float& previous, float lo, float hi, float e) {
  if (p < lo) {
    // previous is mirrored to the far side, scaled by e. If lo > hi, the max test runs second and
    // wins.
    previous = lo + std::fabs(p - previous) * e;
    p = lo;
  }
  if (p > hi) {
    previous = hi - std::fabs(p - previous) * e;
    p = hi;
  }
}

}  // namespace

SoftBody build_soft_ball(Vec3 c, float r) {
  SoftBody body;
  body.particles.reserve(2 + kRings * kRingSize);
  auto add = [&](Vec3 p) { body.particles.push_back({p, p, {}}); };
  add({c.x, c.y + r, c.z});
  add({c.x, c.y - r, c.z});
  for (std::size_t t = 1; t <= kRings; ++t) {
    // theta runs from pi/8 to 7pi/8, which leaves out the pole angles 0 and pi.
    const float theta = static_cast<float>(t) * kPi / 8;
    for (std::size_t k = 0; k < kRingSize; ++k) {
      const float phi = static_cast<float>(k) * kTwoPi / 12;
      add({c.x + r * std::sin(theta) * std::cos(phi), c.y + r * std::cos(theta),
           c.z + r * std::sin(theta) * std::sin(phi)});
    }
  }
  for (std::size_t t = 1; t <= kRings; ++t) {
    for (std::size_t k = 0; k < kRingSize; ++k) {
      add_constraint(body, ring_particle(t, k), ring_particle(t, k + 1));
      if (t < kRings) add_constraint(body, ring_particle(t, k), ring_particle(t + 1, k));
    }
  }
  for (std::size_t k = 0; k < kRingSize; ++k) {
    add_constraint(body, 0, ring_particle(1, k));
    add_constraint(body, 1, ring_particle(kRings, k));
  }
  body.shape_radius = r;
  return body;
}

void step_soft_body(SoftBody& body, Vec3 gravity, float dt) {
  const float h = dt / 4;
  for (int s = 0; s < 4; ++s) substep(body, gravity, h);
  if (body.particles.empty()) return;
  Vec3 centre = compute_soft_centroid(body.particles);
  // If no particle is finite, the centroid falls back to the origin.
  if (!is_finite(centre)) centre = {};
  for (SoftParticle& p : body.particles) {
    if (!is_finite(p.position)) p.position = centre;
    if (!is_finite(p.previous)) p.previous = p.position;
    const Vec3 step = p.position - p.previous;
    const float len = length(step);
    // Moving previous caps the implied step at kMaxStepLength, keeping its direction.
    if (len > kMaxStepLength) p.previous = p.position - step / len * kMaxStepLength;
    p.velocity = (p.position - p.previous) * body.velocity_factor;
  }
}

void set_soft_bounce(std::vector<SoftParticle>& particles, float floor, float bounce) {
  // fmax/fmin also take a NaN bounce to 0.
  const float b = std::fmin(std::fmax(bounce, 0.0f), 0.99f);
  for (SoftParticle& p : particles) {
    // Only particles with y past the floor are handled; NaN y fails the test and is skipped.
    if (!(p.position.y > floor)) continue;
    const float speed = p.position.y - p.previous.y;  // into the floor, before the change
    p.position.y = floor;
    // Placing previous past the floor sends the particle back by speed * b. Example: speed 0.5 and
    // b 0.5 move it back 0.25. Slow contacts of 0.12 or less come to rest.
    p.previous.y = speed > 0.12f ? floor + std::fmin(speed, kMaxStepLength) * b : floor;
    // Each contact removes 4% of the horizontal step.
    p.previous.x += (p.position.x - p.previous.x) * 0.04f;
    p.previous.z += (p.position.z - p.previous.z) * 0.04f;
  }
}

void contain_soft_body(std::vector<SoftParticle>& particles, Vec3 min, Vec3 max,
                       float restitution) {
  for (SoftParticle& p : particles) {
    contain_axis(p.position.x, p.previous.x, min.x, max.x, restitution);
    contain_axis(p.position.y, p.previous.y, min.y, max.y, restitution);
    contain_axis(p.position.z, p.previous.z, min.z, max.z, restitution);
  }
}

void kick_soft_body(std::vector<SoftParticle>& particles, Vec3 d, float strength) {
  // A zero-length or NaN direction is ignored.
  if (!(length_squared(d) > 1e-9f)) return;
  const Vec3 k = d / length(d) * strength;
  // Moving previous back by k adds k to every particle's next step.
  for (SoftParticle& p : particles) p.previous -= k;
}

Vec3 soft_angular_velocity(const std::vector<SoftParticle>& particles) {
  const Vec3 centre = compute_soft_centroid(particles);
  Vec3 mean_velocity;
  std::size_t finite = 0;
  for (const SoftParticle& p : particles) {
    if (!is_finite(p.velocity)) continue;
    mean_velocity += p.velocity;
    ++finite;
  }
  if (finite > 0) mean_velocity = mean_velocity / static_cast<float>(finite);
  Vec3 momentum;
  float inertia = 0;
  for (const SoftParticle& p : particles) {
    const Vec3 r = p.position - centre;
    // Only velocity relative to the mean of the finite particles counts, so drift adds no spin.
    momentum += cross(r, p.velocity - mean_velocity);
    inertia += length_squared(r);
  }
  // This is momentum over sum r^2; there is no spread or a non-finite sum gives zero.
  if (inertia > 1e-6f && is_finite(momentum)) return momentum / inertia;
  return {};
}

float soft_angular_speed(const std::vector<SoftParticle>& particles) {
  return length(soft_angular_velocity(particles));
}

void spin_soft_body(std::vector<SoftParticle>& particles, Vec3 axis, float speed) {
  if (length_squared(axis) < 1e-12f) return;
  const Vec3 omega = soft_angular_velocity(particles);
  // Only half the gap to the target spin is applied per call.
  const Vec3 change = (axis / length(axis) * speed - omega) * 0.5f;
  if (length(change) < 1e-7f) return;
  const Vec3 centre = compute_soft_centroid(particles);
  if (!is_finite(centre) || particles.empty()) return;
  std::vector<Vec3> dv(particles.size());
  Vec3 sum;
  for (std::size_t k = 0; k < particles.size(); ++k) {
    dv[k] = cross(change, particles[k].position - centre);
    sum += dv[k];
  }
  const Vec3 mean = sum / static_cast<float>(particles.size());
  // dv is the rigid-rotation velocity change x r. Its mean is removed so the centroid's motion is
  // unchanged, and subtracting it from previous adds it to the velocity.
  for (std::size_t k = 0; k < particles.size(); ++k) particles[k].previous -= dv[k] - mean;
}

float measure_soft_deformation(const std::vector<SoftParticle>& particles) {
  if (particles.empty()) return 0;
  const Vec3 centre = compute_soft_centroid(particles);
  const float n = static_cast<float>(particles.size());
  std::vector<float> dist(particles.size());
  float sum = 0;
  for (std::size_t k = 0; k < particles.size(); ++k) {
    dist[k] = length(particles[k].position - centre);
    sum += dist[k];
  }
  const float mean = sum / n;
  float spread = 0;
  for (float d : dist) spread += (d - mean) * (d - mean);
  // This is the spread of the radii over their mean, capped at 1; a perfect sphere gives 0.
  return std::fmin(std::sqrt(spread / n) / std::fmax(mean, 1e-6f), 1.0f);
}

Vec3 compute_soft_centroid(const std::vector<SoftParticle>& particles) {
  Vec3 sum;
  std::size_t finite = 0;
  for (const SoftParticle& p : particles) {
    if (!is_finite(p.position)) continue;
    sum += p.position;
    ++finite;
  }
  // Non-finite positions are ignored; with none finite, the result is the origin.
  return finite == 0 ? Vec3{} : sum / static_cast<float>(finite);
}

}  // namespace kest::sim
