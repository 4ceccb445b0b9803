// Deterministic noise in 32-bit floats: gradient noise in three dimensions,
// seeded value noise in two and a fractal sum of value-noise octaves. The
// same inputs give the same bits on every IEEE single-precision machine.
#pragma once

#include <cstdint>

namespace kest {

// Improved gradient noise, roughly in -1..1; exactly 0 at lattice points.
float perlin_noise_3d(float x, float y, float z);

// Value noise in 0..1: the smoothed mix of four hashed lattice corners.
float value_noise_2d(std::uint32_t seed, float x, float y);

// The sum of `octaves` value-noise octaves, each at twice the frequency and
// half the amplitude of the one before, in 0..1 - 0.5^octaves (0 for none).
float fbm_value_noise_2d(std::uint32_t octaves, std::uint32_t seed, float x, float y);

// Octaves summed at most: the frequency of the next one (2^128) no longer
// fits a 32-bit float, and its amplitude (2^-129) no longer shows in the sum.
inline constexpr std::uint32_t kFbmOctaveLimit = 128;

}  // namespace kest
