// Small numeric helpers of the mixer: phase wrapping, a fast sine in cycles,
// NaN-safe clamps and the cleaning of samples before they are mixed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kest::audio::dsp {

constexpr float kTwoPi = 6.28318530717958647692f;

// x minus x truncated toward zero.
inline float fract(float x) { return x - std::trunc(x); }

// sin(2 pi x) for x in cycles. An odd polynomial on a quarter period after
// exact reduction; the error stays below 1e-7, the resolution of an f32 sample.
inline float sin_cycles(float x) {
  float r = x - std::nearbyint(x);  // -0.5 .. 0.5
  if (r > 0.25f) r = 0.5f - r;
  if (r < -0.25f) r = -0.5f - r;
  const float y = r * kTwoPi;  // -pi/2 .. pi/2
  const float y2 = y * y;
  return y * (1.0f +
              y2 * (-1.0f / 6 +
                    y2 * (1.0f / 120 +
                          y2 * (-1.0f / 5040 + y2 * (1.0f / 362880 + y2 * (-1.0f / 39916800))))));
}

// A value that reaches the mix: NaN and infinities become silence.
inline float clean(float x) { return std::isfinite(x) ? x : 0.0f; }

// Clamp that maps NaN to the lower bound.
inline float clamp_nan_low(float x, float lo, float hi) {
  if (!(x > lo)) return lo;
  return x < hi ? x : hi;
}

// Float to unsigned 64-bit: truncation toward zero, negative and NaN give 0,
// values beyond the range give the largest value.
inline std::uint64_t to_u64_saturating(double x) {
  if (!(x > 0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// Next state of the voices' linear congruential noise generator.
inline std::uint32_t lcg_next(std::uint32_t s) { return s * 1664525u + 1013904223u; }

}  // namespace kest::audio::dsp
