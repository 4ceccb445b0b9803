// Soft balls: their build, the step with its repair and speed limit, floor,
// box, kick and spin, and the measures.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/soft_body.hpp"

namespace kest::sim {
namespace {

// Distance from previous to current position, which is the per-step displacement that these tests
// treat as a particle's velocity.
float step_length(const SoftParticle& p) { return length(p.position - p.previous); }

// The counts follow from the ball's layout: 2 poles plus 7 rings of 12 (ring 1 starts at index 2
// and ring 2 at index 14), so 2 + 84 = 86 particles. The constraints are 7×12 ring links, 6×12
// meridian links and 2×12 pole links, 84 + 72 + 24 = 180. The last pole link joins pole 1 (y = -1)
// to particle 85, the last of the bottom ring. An undeformed ball at rest measures zero
// deformation and zero spin.
TEST(SoftBall, HasEightySixParticlesAndOneHundredEightyConstraints) {
  SoftBody b = build_soft_ball({0, 0, 0}, 1);
  ASSERT_EQ(b.particles.size(), 86u);
  EXPECT_EQ(b.constraints.size(), 180u);
  EXPECT_EQ(b.particles[0].position.y, 1.0f);
  EXPECT_EQ(b.particles[1].position.y, -1.0f);
  // Ring 1, particle 0 lies at polar angle pi / 8, azimuth 0.
  EXPECT_FLOAT_EQ(b.particles[2].position.x, std::sin(3.1415927f / 8));
  EXPECT_FLOAT_EQ(b.particles[2].position.y, std::cos(3.1415927f / 8));
  // First a ring constraint, then a meridian one; the poles come last.
  EXPECT_EQ(b.constraints[0].i, 2u);
  EXPECT_EQ(b.constraints[0].j, 3u);
  EXPECT_EQ(b.constraints[1].j, 14u);
  EXPECT_EQ(b.constraints[178].i, 0u);
  EXPECT_EQ(b.constraints[179].i, 1u);
  EXPECT_EQ(b.constraints[179].j, 85u);
  EXPECT_NEAR(measure_soft_deformation(b.particles), 0, 1e-6);
  EXPECT_EQ(soft_angular_speed(b.particles), 0.0f);
  const Vec3 c = compute_soft_centroid(b.particles);
  EXPECT_NEAR(c.y, 0, 1e-6);
  EXPECT_EQ(b.velocity_factor, 0.98f);
  EXPECT_EQ(b.shape_radius, 1.0f);
}

// A zero radius still builds all 86 particles, stacked on the centre, but links none of them. One
// step with gravity (0, 15, 0) moves each one only toward larger y.
TEST(SoftBall, RadiusZeroIsOnePointWithoutConstraints) {
  SoftBody b = build_soft_ball({1, 2, 3}, 0);
  EXPECT_EQ(b.particles.size(), 86u);
  EXPECT_TRUE(b.constraints.empty());
  step_soft_body(b, {0, 15, 0}, 0.016f);
  for (const SoftParticle& p : b.particles) {
    EXPECT_EQ(p.position.x, 1.0f);
    EXPECT_GT(p.position.y, 2.0f);
  }
}

// 200 steps of 0.016 cover 3.2 units of time, with the floor at y = 3 applied after every step. A
// centroid above 1.5 means the radius-1 ball rests near y = 2 instead of passing through, and its
// shape stays close to the built one.
TEST(SoftBall, FallsTowardLargerYAndRestsOnTheFloor) {
  SoftBody b = build_soft_ball({0, 0, 0}, 1);
  for (int s = 0; s < 200; ++s) {
    step_soft_body(b, {0, 15, 0}, 0.016f);
    set_soft_bounce(b.particles, 3, 0.5f);
    for (const SoftParticle& p : b.particles) ASSERT_LE(p.position.y, 3.0f);
  }
  EXPECT_GT(compute_soft_centroid(b.particles).y, 1.5f);
  EXPECT_LT(measure_soft_deformation(b.particles), 0.5f);
}

// speed is the particle's y motion toward the floor (position minus previous). expected_previous
// is the previous.y that leaves it moving back at the rebound speed.
struct BounceCase {
  float speed, bounce, expected_previous;
};

// With the floor at 0, y = 0.05 is past it. After the bounce, velocity = 0 - previous.y. Example:
// speed 4 is first limited to 1.5, then times bounce 0.5 gives 0.75, so the particle leaves at
// -0.75.
TEST(SoftBounce, SlowParticlesStopAndFastOnesRebound) {
  const BounceCase cases[] = {
      {0.1f, 0.5f, 0},      // slower than 0.12: comes to rest
      {1.0f, 0.5f, 0.5f},   // rebounds at speed x bounce
      {4.0f, 0.5f, 0.75f},  // speed limited to 1.5
      {1.0f, 2.0f, 0.99f},  // bounce limited to 0.99
      {1.0f, -1.0f, 0},     // and to 0
  };
  for (const BounceCase& c : cases) {
    std::vector<SoftParticle> ps{{{1, 0.05f, 1}, {0, 0.05f - c.speed, 0}, {}}};
    set_soft_bounce(ps, 0, c.bounce);
    EXPECT_EQ(ps[0].position.y, 0.0f);
    EXPECT_FLOAT_EQ(ps[0].previous.y, c.expected_previous) << c.speed << " " << c.bounce;
    // Horizontal speed 1 (x from 0 to 1) keeps 96 %: previous.x = 1 - 0.96 = 0.04.
    EXPECT_FLOAT_EQ(ps[0].previous.x, 0.04f);  // 4 % of the horizontal speed lost
  }
  // A particle on the allowed side of the floor is left where it is.
  std::vector<SoftParticle> above{{{0, -1, 0}, {0, -2, 0}, {}}};
  set_soft_bounce(above, 0, 0.5f);
  EXPECT_EQ(above[0].position.y, -1.0f);
}

// The wall keeps the direction of motion and scales it by 0.6. For x, the velocity is -0.5 into
// the min wall, so previous becomes -5 + 0.3 and the particle still moves at -0.3. For y, +1 into
// the max wall becomes +0.6.
TEST(SoftContain, ClampedParticlesKeepMovingTowardTheWall) {
  std::vector<SoftParticle> ps{{{-6, 7, 0}, {-5.5f, 6, 0}, {}}};
  contain_soft_body(ps, {-5, -5, -5}, {5, 5, 5}, 0.6f);
  EXPECT_EQ(ps[0].position.x, -5.0f);
  EXPECT_FLOAT_EQ(ps[0].previous.x, -5 + 0.5f * 0.6f);
  EXPECT_EQ(ps[0].position.y, 5.0f);
  EXPECT_FLOAT_EQ(ps[0].previous.y, 5 - 1 * 0.6f);
  // min above max: both tests run, max wins.
  std::vector<SoftParticle> q{{{0, 0, 0}, {0, 0, 0}, {}}};
  contain_soft_body(q, {1, 1, 1}, {-1, -1, -1}, 0.5f);
  EXPECT_EQ(q[0].position.x, -1.0f);
  EXPECT_EQ(q[0].position.z, -1.0f);
}

// A zero direction and a direction of length 1e-5 both leave every particle unchanged. (3, 0, 4)
// has length 5, so strength 10 gives x velocity 10 × 0.6 = 6. The next step then limits each
// displacement to 1.5, while the ball still travels along +z.
TEST(SoftKick, StrongKickIsLimitedByTheNextStep) {
  SoftBody b = build_soft_ball({0, 0, 0}, 1);
  const std::vector<SoftParticle> before = b.particles;
  kick_soft_body(b.particles, {0, 0, 0}, 10);
  kick_soft_body(b.particles, {1e-5f, 0, 0}, 10);
  for (std::size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(b.particles[k].previous.x, before[k].previous.x);
  }
  kick_soft_body(b.particles, {3, 0, 4}, 10);
  EXPECT_FLOAT_EQ(b.particles[5].position.x - b.particles[5].previous.x, 6);
  step_soft_body(b, {0, 15, 0}, 0.016f);
  for (const SoftParticle& p : b.particles) EXPECT_LE(step_length(p), 1.5f + 1e-5f);
  EXPECT_GT(compute_soft_centroid(b.particles).z, 1.0f);
}

// Spin 0.1 about +y adds, per particle, 0.05 × (y axis × offset from the centroid), less the mean
// of those additions, so the body gets no net push. Only x and z are compared, because rotation
// about y leaves y alone.
TEST(SoftSpin, AddsHalfTheWantedRotation) {
  SoftBody b = build_soft_ball({2, 0, 0}, 1);
  const std::vector<SoftParticle> before = b.particles;
  spin_soft_body(b.particles, {0, 0, 0}, 0.1f);
  EXPECT_EQ(b.particles[7].previous.x, before[7].previous.x);
  spin_soft_body(b.particles, {0, 1, 0}, 0.1f);
  const Vec3 c = compute_soft_centroid(before);
  Vec3 mean;
  for (const SoftParticle& p : before) mean += cross({0, 0.05f, 0}, p.position - c);
  mean = mean / 86.0f;
  for (std::size_t k = 0; k < before.size(); ++k) {
    const Vec3 want = cross({0, 0.05f, 0}, before[k].position - c) - mean;
    // The added velocity shows up as a drop in previous, since velocity is position minus
    // previous.
    const Vec3 got = before[k].previous - b.particles[k].previous;  // added velocity
    EXPECT_NEAR(got.x, want.x, 1e-6);
    EXPECT_NEAR(got.z, want.z, 1e-6);
  }
  step_soft_body(b, {0, 0, 0}, 0.016f);
  EXPECT_GT(soft_angular_speed(b.particles), 0.01f);
  const Vec3 w = soft_angular_velocity(b.particles);
  EXPECT_GT(w.y, 0);
}

// One NaN position and one infinite previous must not spread to the rest of the body through the
// constraints. After one step every particle's position, previous and velocity are finite.
TEST(SoftStep, NonFiniteParticlesAreRepaired) {
  SoftBody b = build_soft_ball({0, 0, 0}, 1);
  b.particles[4].position = {NAN, 0, 0};
  b.particles[9].previous = {INFINITY, 0, 0};
  step_soft_body(b, {0, 15, 0}, 0.016f);
  for (const SoftParticle& p : b.particles) {
    EXPECT_TRUE(is_finite(p.position));
    EXPECT_TRUE(is_finite(p.previous));
    EXPECT_TRUE(is_finite(p.velocity));
  }
}

// With no particles, every measure is zero rather than a division by zero. The centroid skips the
// non-finite particle: (1 + 3) / 2 = 2.
TEST(SoftMeasures, EmptyAndNonFiniteBodies) {
  std::vector<SoftParticle> none;
  EXPECT_EQ(measure_soft_deformation(none), 0.0f);
  EXPECT_EQ(soft_angular_speed(none), 0.0f);
  const Vec3 c = compute_soft_centroid(none);
  EXPECT_EQ(c.x, 0.0f);
  std::vector<SoftParticle> some{{{1, 1, 1}, {}, {}}, {{NAN, 0, 0}, {}, {}}, {{3, 1, 1}, {}, {}}};
  EXPECT_EQ(compute_soft_centroid(some).x, 2.0f);
}

}  // namespace
}  // namespace kest::sim
