// Rigid bodies: integration and spin, the floor, body-to-body contacts, and
// bodies of mass 0 or less, which stay put instead of going to NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/rigid_body.hpp"

namespace kest::sim {
namespace {

TEST(RigidStep, FallsUnderTheInitialGravity) {
  RigidWorld w;
  w.bodies.push_back(make_rigid_body({0, 5, 0}, 1));
  step_rigid_bodies(w, 0.016f);
  // Velocity becomes -9.81 x 0.016 = -0.15696 before it moves the body: 5 - 0.15696 x 0.016 =
  // 4.9974885.
  EXPECT_FLOAT_EQ(w.bodies[0].velocity.y, -0.15696f);
  EXPECT_EQ(w.bodies[0].position.y, 4.9974885f);
  EXPECT_EQ(w.bodies[0].orientation.w, 1.0f);
}

TEST(RigidStep, SpinTurnsTheOrientation) {
  RigidWorld w;
  w.gravity = {};
  w.bodies.push_back(make_rigid_body({}, 1));
  w.bodies[0].angular_velocity = {0, 0, 1};
  step_rigid_bodies(w, 0.5f);
  const Quat q = w.bodies[0].orientation;
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  // The quaternion becomes (0, 0, 0.25, 1) and is then normalised: 0.25 / sqrt(1.0625) =
  // 0.2425356.
  EXPECT_NEAR(q.z, 0.24253562, 1e-7);
  EXPECT_NEAR(q.w, 0.97014248, 1e-7);
}

TEST(RigidStep, TorqueIsUsedOnceWithTheInverseInertia) {
  RigidWorld w;
  w.gravity = {};
  w.bodies.push_back(make_rigid_body({}, 2));
  EXPECT_FLOAT_EQ(w.bodies[0].inverse_inertia, 5.0f);
  w.bodies[0].torque = {0, 1, 0};
  step_rigid_bodies(w, 0.1f);
  // A torque of 1 over 0.1 s with inverse inertia 5 gives 0.5. The second step leaves 0.5, so the
  // torque is used once and cleared.
  EXPECT_FLOAT_EQ(w.bodies[0].angular_velocity.y, 0.5f);
  step_rigid_bodies(w, 0.1f);
  EXPECT_FLOAT_EQ(w.bodies[0].angular_velocity.y, 0.5f);
  // A mass of 0 or NaN gives an inverse inertia near 1e7, not infinity or NaN.
  EXPECT_NEAR(make_rigid_body({}, 0).inverse_inertia, 1e7, 1);
  EXPECT_NEAR(make_rigid_body({}, NAN).inverse_inertia, 1e7, 1);
}

TEST(RigidFloor, BouncesSlowsAndRolls) {
  RigidBody b = make_rigid_body({0, 0.3f, 0}, 1);
  b.velocity = {1, -2, 0.5f};
  // The body is lifted to 0.5 above the floor, and its downward speed of 2 returns as 0.6 x 2 =
  // 1.2. Both horizontal components are scaled by 0.82. Spin is 1.2 per unit of incoming
  // horizontal speed, about -z for +x and +x for +z, so it rolls the way it slides.
  collide_rigid_floor(b, 0, 0.6f, 0.6f);
  EXPECT_EQ(b.position.y, 0.5f);
  EXPECT_FLOAT_EQ(b.velocity.y, 1.2f);
  EXPECT_FLOAT_EQ(b.velocity.x, 0.82f);
  EXPECT_FLOAT_EQ(b.velocity.z, 0.41f);
  EXPECT_FLOAT_EQ(b.angular_velocity.z, -1.2f);
  EXPECT_FLOAT_EQ(b.angular_velocity.x, 0.6f);
  // Moving up, or above the floor: nothing.
  RigidBody up = make_rigid_body({0, 0.3f, 0}, 1);
  up.velocity = {1, 2, 0};
  collide_rigid_floor(up, 0, 0.6f, 0.6f);
  EXPECT_EQ(up.position.y, 0.3f);
  EXPECT_EQ(up.velocity.x, 1.0f);
  RigidBody high = make_rigid_body({0, 3, 0}, 1);
  high.velocity = {0, -2, 0};
  collide_rigid_floor(high, 0, 0.6f, 0.6f);
  EXPECT_EQ(high.velocity.y, -2.0f);
}

RigidWorld still_world() {
  RigidWorld w;
  // Zero gravity leaves only the contact effects to measure.
  w.gravity = {};
  return w;
}

TEST(RigidContact, OverlapIsPushedApartAlongTheShallowAxis) {
  RigidWorld w = still_world();
  w.bodies.push_back(make_rigid_body({0, 0, 0}, 1));
  w.bodies.push_back(make_rigid_body({0.9f, 0, 0}, 1));
  step_rigid_bodies(w, 0.016f);
  // Bodies 0.9 apart are pushed to 0.98 apart. The extra 0.08 is split evenly, 0.04 each, between
  // equal masses, and velocities stay 0 since neither is approaching.
  EXPECT_FLOAT_EQ(w.bodies[0].position.x, -0.04f);
  EXPECT_FLOAT_EQ(w.bodies[1].position.x, 0.94f);
  EXPECT_EQ(w.bodies[0].velocity.x, 0.0f);
}

TEST(RigidContact, SamePlaceTiesGoToPlusX) {
  RigidWorld w = still_world();
  w.bodies.push_back(make_rigid_body({}, 1));
  w.bodies.push_back(make_rigid_body({}, 1));
  step_rigid_bodies(w, 0.016f);
  // At identical positions the first body goes toward +x and the second toward -x, 0.4 each.
  EXPECT_FLOAT_EQ(w.bodies[0].position.x, 0.4f);
  EXPECT_FLOAT_EQ(w.bodies[1].position.x, -0.4f);
}

TEST(RigidContact, ApproachingBodiesExchangeImpulse) {
  RigidWorld w = still_world();
  w.bodies.push_back(make_rigid_body({0, 0, 0}, 1));
  w.bodies.push_back(make_rigid_body({0.99f, 0, 0}, 1));
  w.bodies[0].velocity = {1, 0, 0};
  // dt 0 isolates the impulse. The relative speed change of 1.6 is split evenly: 1 - 0.8 = 0.2 and
  // 0 + 0.8.
  step_rigid_bodies(w, 0);
  // Equal masses, e = 0.6: the relative speed 1 turns into -0.6.
  EXPECT_FLOAT_EQ(w.bodies[0].velocity.x, 0.2f);
  EXPECT_FLOAT_EQ(w.bodies[1].velocity.x, 0.8f);
  // Already separating: nothing.
  RigidWorld s = still_world();
  s.bodies.push_back(make_rigid_body({0, 0, 0}, 1));
  s.bodies.push_back(make_rigid_body({0.99f, 0, 0}, 1));
  s.bodies[1].velocity = {1, 0, 0};
  step_rigid_bodies(s, 0);
  EXPECT_EQ(s.bodies[0].position.x, 0.0f);
}

TEST(RigidContact, MasslessBodiesAreImmovable) {
  for (float mass : {0.0f, -2.0f, NAN}) {
    RigidWorld w = still_world();
    w.bodies.push_back(make_rigid_body({0, 0, 0}, mass));
    w.bodies.push_back(make_rigid_body({0.9f, 0, 0}, 1));
    w.bodies[1].velocity = {-1, 0, 0};
    // Each of these masses gives inverse mass 0. The other body takes the whole 0.08 correction to
    // 0.98, and bounces from -1 to 0.6.
    step_rigid_bodies(w, 0);
    EXPECT_EQ(w.bodies[0].position.x, 0.0f) << mass;
    EXPECT_EQ(w.bodies[0].velocity.x, 0.0f) << mass;
    EXPECT_FLOAT_EQ(w.bodies[1].position.x, 0.98f) << mass;  // the whole 0.8 x depth
    EXPECT_FLOAT_EQ(w.bodies[1].velocity.x, 0.6f) << mass;
    EXPECT_EQ(rigid_inverse_mass(w.bodies[0]), 0.0f);
  }
  // Two immovable bodies overlap and stay finite.
  RigidWorld w = still_world();
  w.bodies.push_back(make_rigid_body({0, 0, 0}, 0));
  w.bodies.push_back(make_rigid_body({0.5f, 0, 0}, -1));
  // With both inverse masses 0, neither body moves and no NaN appears.
  step_rigid_bodies(w, 0.016f);
  EXPECT_EQ(w.bodies[0].position.x, 0.0f);
  EXPECT_EQ(w.bodies[1].position.x, 0.5f);
}

TEST(RigidContact, InfiniteCoordinatesAreSkipped) {
  RigidWorld w = still_world();
  w.bodies.push_back(make_rigid_body({INFINITY, 0, 0}, 1));
  w.bodies.push_back(make_rigid_body({INFINITY, 0, 0}, 1));
  // Infinite coordinates make the separation undefined, so the pair gets no impulse and no
  // correction.
  step_rigid_bodies(w, 0.016f);
  EXPECT_EQ(w.bodies[0].velocity.x, 0.0f);
  EXPECT_EQ(w.bodies[0].position.y, 0.0f);
}

}  // namespace
}  // namespace kest::sim
