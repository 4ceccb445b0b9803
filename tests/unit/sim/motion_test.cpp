// Motion and mechanism formulas at their documented points, and the sparkle:
// fixed star places, the count limit, and lines cut at the canvas.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "sim/motion.hpp"

namespace kest::sim {
namespace {

constexpr float kPi = 3.1415927f;

TEST(Motion, BreatheAndWobble) {
  EXPECT_EQ(breathe(0, 1, 0.1f), 1.0f);
  // Comparing as double pins the exact float result of 1 + 0.1 rather than allowing a tolerance.
  EXPECT_EQ(static_cast<double>(breathe(0.25f, 1, 0.1f)), 1.100000023841858);
  EXPECT_FLOAT_EQ(wobble(0.25f, 1, 1, 0), 1);
  EXPECT_FLOAT_EQ(wobble(0, 1, 1, 0.25f), 1);
  EXPECT_FLOAT_EQ(wobble(0.25f, 1, 3, 0), 3);
}

TEST(Motion, GaitCycle) {
  // Phases wrap into [0, 1): -0.25 gives 0.75 and 3 gives 0.
  EXPECT_EQ(gait_phase(-0.25f, 1), 0.75f);
  EXPECT_EQ(gait_phase(3, 1), 0.0f);
  EXPECT_EQ(gait_phase(1.25f, 2), 0.5f);
  EXPECT_FLOAT_EQ(gait_swing(0.25f, 1, 2), 2);
  EXPECT_FLOAT_EQ(gait_lift(0.25f, 1, 3), 3);
  // Phases in the second half of the cycle lift nothing; 1.7 wraps to 0.7 and is among them.
  for (float t : {0.5f, 0.6f, 0.75f, 0.9f, 1.7f}) EXPECT_EQ(gait_lift(t, 1, 1), 0.0f) << t;
  EXPECT_EQ(wrap_unit(-1), 0.0f);
}

TEST(Motion, Mechanisms) {
  EXPECT_EQ(gear_couple(2, 1, 2), -1.0f);
  // A third argument of 0, or one as small as 1e-7, yields 0 instead of a huge or infinite value.
  EXPECT_EQ(gear_couple(2, 1, 0), 0.0f);
  EXPECT_EQ(gear_couple(2, 1, 1e-7f), 0.0f);
  EXPECT_EQ(rack(3, 1), 3.0f);
  EXPECT_EQ(rack(3, 2), 6.0f);
  // At angle 0 the piston sits at crank + rod = 1 + 2 = 3; at pi it sits at rod - crank = 1.
  EXPECT_EQ(piston(0, 1, 2), 3.0f);
  EXPECT_FLOAT_EQ(piston(kPi, 1, 2), 1);
  EXPECT_NEAR(piston(kPi / 2, 3, 1), 0, 1e-6);  // rod shorter than the crank: root of 0
  EXPECT_EQ(cam_lift(kPi, 1), 1.0f);
  EXPECT_EQ(cam_lift(0, 1), 0.0f);
}

TEST(Motion, SpringStep) {
  const SpringState rest = spring_to(0, 0, 0, 120, 14, 1.0f / 60);
  EXPECT_EQ(rest.x, 0.0f);
  EXPECT_EQ(rest.v, 0.0f);
  const SpringState s = spring_to(0, 0, 1, 120, 14, 1.0f / 60);
  // Velocity gains 120 x 1/60 = 2 first, and position then moves by 2 / 60, about 0.0333. So the
  // velocity is updated before the position.
  EXPECT_EQ(s.v, 2.0f);
  EXPECT_EQ(static_cast<double>(s.x), 0.03333333507180214);
}

int lit(const gfx::FrameBuffer& f) {
  int n = 0;
  for (std::uint32_t p : f.pixels) n += (p & 0xFFFFFF) != 0;
  return n;
}

TEST(Sparkle, StarsStayInPlaceAndOnlyTheirBrightnessMoves) {
  gfx::FrameBuffer a, b;
  a.resize(220, 220);
  b.resize(220, 220);
  // With the flag off and a count of 0, no pixel is lit.
  draw_sparkle(gfx::whole_frame(a), 0xFFFFFF, false, 10, 10, 200, 200, 0, 0);
  EXPECT_EQ(lit(a), 0);
  draw_sparkle(gfx::whole_frame(a), 0xFFFFFF, true, 10, 10, 200, 200, 1, 1.34f);
  // Star 0 of h 0x9E3779B9: x = 10 + 889 / 1023 x 200, y = 10 + 909 / 1023 x 200.
  const int cx = static_cast<int>(10 + 889.0f / 1023 * 200);
  const int cy = static_cast<int>(10 + 909.0f / 1023 * 200);
  EXPECT_NE(a.at(cx, cy) & 0xFFFFFF, 0u);
  EXPECT_GT(lit(a), 4);
  draw_sparkle(gfx::whole_frame(b), 0xFFFFFF, true, 10, 10, 200, 200, 1, 1.0f);
  EXPECT_NE(b.at(cx, cy) & 0xFFFFFF, 0u);
  // The star pixel is lit at both phases while the frames differ, so only brightness changes
  // between them.
  EXPECT_NE(a.pixels, b.pixels);
}

TEST(Sparkle, CountIsLimitedAndFarStarsCostNothing) {
  gfx::FrameBuffer f;
  f.resize(64, 64);
  const auto start = std::chrono::steady_clock::now();
  // A count of INT32_MAX must be capped, and a canvas at ±1e30 and a NaN phase must not hang; the
  // time bound checks both.
  draw_sparkle(gfx::whole_frame(f), 0x80FF80, true, 0, 0, 64, 64, INT32_MAX, 1);
  draw_sparkle(gfx::whole_frame(f), 0x80FF80, false, -1e30f, 1e30f, 1e30f, 1e30f, 100000, 1);
  draw_sparkle(gfx::whole_frame(f), 0x80FF80, false, 0, 0, 64, 64, 10, NAN);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GT(lit(f), 1000);
}

}  // namespace
}  // namespace kest::sim
