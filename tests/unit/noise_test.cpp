// Noise: exact bits of known points, lattice zeros, octave sums and the
// behaviour far from the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "builtins/math/noise.hpp"

namespace kest {
namespace {

// NaN is fed to each function to check that it comes back out, and the two infinities join the far
// coordinates whose results must stay in range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// EXPECT_EQ compares floats exactly, so each expected value pins the bits of the result. Any
// change to the computation, even to the order of its float operations, shows up here rather than
// as a small visual drift.
TEST(NoiseTest, PerlinKnownPoints) {
  struct Case {
    float x, y, z, expected;
  };
  const Case cases[] = {
      {1.25f, 2.5f, -0.75f, 0.16432666778564453f},    {-0.5f, 0.3f, 0.9f, 0.1414961814880371f},
      {10.7f, -3.2f, 5.5f, 0.1914977878332138f},      {100.1f, 200.2f, 300.3f, -0.171784445643425f},
      {255.5f, 0.25f, 0.75f, 0.13660001754760742f},  // X + 1 wraps to 0
      {-300.6f, -1.1f, 17.9f, -0.13217076659202576f}, {0.1f, 0.2f, 0.3f, -0.13699516654014587f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(perlin_noise_3d(c.x, c.y, c.z), c.expected) << c.x << ", " << c.y << ", " << c.z;
  }
}

// Lattice points are checked at the origin, in the positive range, at large negative coordinates
// and past 255, so the zero holds beyond the first cell.
TEST(NoiseTest, PerlinIsZeroAtLatticePoints) {
  const float points[][3] = {{0, 0, 0}, {3, 7, 1}, {-4, 250, -1000}, {255, 256, 257}};
  for (const auto& p : points) EXPECT_EQ(perlin_noise_3d(p[0], p[1], p[2]), 0.0f);
}

// Seeds run from 0 to the largest 32-bit value. The last pair sits on, and just inside, the cell
// edge at x = -1. Their results differ by about 1e-6, so the value changes smoothly across that
// edge instead of jumping.
TEST(NoiseTest, ValueNoiseKnownPoints) {
  struct Case {
    std::uint32_t seed;
    float x, y, expected;
  };
  const Case cases[] = {
      {0u, 0.0f, 0.0f, 0.0f},  // the corner hash of the origin with seed 0 is 0
      {0u, 2.0f, 3.0f, 0.7887332439422607f},
      {1u, 0.5f, 0.5f, 0.6174820065498352f},
      {7u, -0.5f, 1.25f, 0.3709257245063782f},  // floor, not truncation
      {42u, 10.3f, -20.7f, 0.6525118947029114f},
      {4294967295u, 0.1f, 0.9f, 0.16448275744915009f},
      {3u, -1.0f, -1.0f, 0.3932020366191864f},
      {3u, -0.999f, -1.0f, 0.39320310950279236f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_noise_2d(c.seed, c.x, c.y), c.expected) << c.seed << ": " << c.x << ", " << c.y;
  }
}

// The octave count comes first, then the seed. Zero octaves add nothing and give exactly 0.
TEST(NoiseTest, FbmKnownPoints) {
  struct Case {
    std::uint32_t octaves, seed;
    float x, y, expected;
  };
  const Case cases[] = {
      {4u, 0u, 0.5f, 0.5f, 0.3920871615409851f},        {1u, 7u, -0.5f, 1.25f, 0.1854628622531891f},
      {8u, 3u, 2.2f, 3.3f, 0.4829219877719879f},        {4u, 0u, 1.5f, 2.5f, 0.37849685549736023f},
      {16u, 12345u, -7.7f, 0.01f, 0.6074698567390442f}, {0u, 9u, 1.5f, 2.5f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fbm_value_noise_2d(c.octaves, c.seed, c.x, c.y), c.expected)
        << c.octaves << " octaves, seed " << c.seed;
  }
}

// One octave must equal exactly half of the plain value noise at the same seed and point. This
// fixes the first octave's weight at 0.5 and rules out any offset or rescaling; the largest seed
// is included.
TEST(NoiseTest, OneOctaveIsHalfTheValueNoise) {
  const float points[][2] = {{0.5f, 0.5f}, {-3.25f, 8.75f}, {100.1f, -0.3f}};
  for (std::uint32_t seed : {0u, 1u, 77u, 4294967295u}) {
    for (const auto& p : points) {
      EXPECT_EQ(fbm_value_noise_2d(1, seed, p[0], p[1]), 0.5f * value_noise_2d(seed, p[0], p[1]));
    }
  }
}

// A NaN in either coordinate, and through the octave sum, reaches the result rather than being
// clamped into range.
TEST(NoiseTest, NaNCoordinatesGiveNaN) {
  EXPECT_TRUE(std::isnan(perlin_noise_3d(kNaN, 0.5f, 0.5f)));
  EXPECT_TRUE(std::isnan(value_noise_2d(1, 0.5f, kNaN)));
  EXPECT_TRUE(std::isnan(fbm_value_noise_2d(3, 1, kNaN, 0.5f)));
}

// Beyond the 32-bit lattice range, and at high octave counts whose
// frequencies reach it, the results stay in their ranges.
TEST(NoiseTest, FarCoordinatesStayInRange) {
  // 3e9 lies past the 32-bit integer range, 1e30 far past it, and the infinities beyond both.
  // Plain value noise must stay within 0..1, inclusive, for each of them.
  const float far[] = {3e9f, -3e9f, 1e30f, kInf, -kInf};
  for (float x : far) {
    float v = value_noise_2d(5, x, 0.25f);
    EXPECT_GE(v, 0.0f) << x;
    EXPECT_LE(v, 1.0f) << x;
  }
  const float points[][2] = {{-2.5f, 7.25f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {3e9f, 1.5f}};
  // The octave sum is held strictly below 1, a tighter bound than the plain noise gets, at counts
  // up to the largest 32-bit value.
  for (std::uint32_t octaves : {31u, 60u, 128u, 129u, 200u, 4294967295u}) {
    for (const auto& p : points) {
      float v = fbm_value_noise_2d(octaves, 2, p[0], p[1]);
      EXPECT_GE(v, 0.0f) << octaves << ": " << p[0] << ", " << p[1];
      EXPECT_LT(v, 1.0f) << octaves << ": " << p[0] << ", " << p[1];
    }
  }
  // At this point the largest octave count gives the same value as kFbmOctaveLimit, so counts
  // above that limit behave as the limit.
  EXPECT_EQ(fbm_value_noise_2d(4294967295u, 2, 0.3f, 0.6f),
            fbm_value_noise_2d(kFbmOctaveLimit, 2, 0.3f, 0.6f));
}

}  // namespace
}  // namespace kest
