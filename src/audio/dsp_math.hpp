// Small numeric helpers of the mixer: phase wrapping, a fast sine in cycles,
// NaN-safe clamps and the cleaning of samples before they are mixed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kest::audio::dsp {

constexpr float kTwoPi = 6.28318530717958647692f;

// x minus x truncated toward zero. Through an integer conversion where the
// value fits (the library call is not inlined on baseline x86-64); larger
// floats are whole numbers already.
inline float fract(float x) {
  if (std::fabs(x) < 8388608.0f) return x - static_cast<float>(static_cast<std::int32_t>(x));
  return x - std::trunc(x);
}

// x rounded to the nearest whole number (halves away from zero), as above.
inline float round_near(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return std::round(x);
  float whole = static_cast<float>(static_cast<std::int32_t>(x));
  const float rest = x - whole;  // exact
  if (rest >= 0.5f) whole += 1.0f;
  if (rest <= -0.5f) whole -= 1.0f;
  return whole;
}

// sin(2 pi x) for x in cycles. An odd polynomial on a quarter period after
// exact reduction; the error stays below 3e-7, well under 16-bit resolution.
inline float sin_cycles(float x) {
  float r = x - round_near(x);  // -0.5 .. 0.5
  if (r > 0.25f) r = 0.5f - r;
  if (r < -0.25f) r = -0.5f - r;
  const float y = r * kTwoPi;  // -pi/2 .. pi/2
  const float y2 = y * y;
  return y * (1.0f +
              y2 * (-1.0f / 6 +
                    y2 * (1.0f / 120 +
                          y2 * (-1.0f / 5040 + y2 * (1.0f / 362880 + y2 * (-1.0f / 39916800))))));
}

// tanh through one exponential: 1 - 2 / (1 + e^2|x|) with the sign of x. The
// absolute error stays below 3e-7; NaN stays NaN.
inline float tanh_fast(float x) {
  const float a = std::fabs(x);
  if (a > 9.0f) return std::copysign(1.0f, x);  // tanh(9) is 1 in f32
  const float t = 1.0f - 2.0f / (1.0f + std::exp(2.0f * a));
  return std::copysign(t, x);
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
