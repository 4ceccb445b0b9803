// Four-lane float arithmetic (GCC/Clang vector extensions, plain SSE2 on
// x86-64) for rendering four voices of one kind side by side. Each lane does
// what the scalar helpers in dsp_math.hpp do for one voice.
#pragma once

#include <bit>
#include <cstdint>

namespace kest::audio::simd {

typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));

inline F4 splat(float v) { return F4{v, v, v, v}; }
inline I4 splat_i(std::int32_t v) { return I4{v, v, v, v}; }
inline F4 bits_f(I4 v) { return std::bit_cast<F4>(v); }
inline I4 bits_i(F4 v) { return std::bit_cast<I4>(v); }

// mask ? a : b, per lane (masks are all ones or all zeros).
inline F4 select(I4 mask, F4 a, F4 b) { return bits_f((mask & bits_i(a)) | (~mask & bits_i(b))); }
inline F4 abs(F4 x) { return bits_f(bits_i(x) & splat_i(0x7FFFFFFF)); }

// Lanes whose magnitude fits an int32 conversion exactly (NaN gives false).
inline I4 small(F4 x, float limit) { return abs(x) < splat(limit); }
inline F4 trunc_small(F4 x) { return __builtin_convertvector(__builtin_convertvector(x, I4), F4); }

// x minus x truncated toward zero; large lanes are whole already (NaN stays NaN).
inline F4 fract(F4 x) {
  const I4 fits = small(x, 8388608.0f);
  return select(fits, x - trunc_small(select(fits, x, F4{})), x - x);
}

// Nearest whole number, halves away from zero (lanes below 2^23 in magnitude).
inline F4 round_near(F4 x) {
  const I4 fits = small(x, 8388608.0f);
  const F4 safe = select(fits, x, F4{});
  F4 whole = trunc_small(safe);
  const F4 rest = safe - whole;
  whole += select(rest >= splat(0.5f), splat(1.0f), F4{});
  whole -= select(rest <= splat(-0.5f), splat(1.0f), F4{});
  return select(fits, whole, x);
}

// Nearest whole number by the 1.5 x 2^23 trick (ties to even), for lanes
// below 2^22 in magnitude; cheaper where the choice at a tie does not matter.
inline F4 round_quick(F4 x) {
  const F4 magic = splat(12582912.0f);
  return (x + magic) - magic;
}

// sin(2 pi x), x in cycles: the same polynomial as dsp::sin_cycles (a tie in
// the reduction lands on a zero of the sine either way).
inline F4 sin_cycles(F4 x) {
  F4 r = x - round_quick(x);
  r = select(r > splat(0.25f), splat(0.5f) - r, r);
  r = select(r < splat(-0.25f), splat(-0.5f) - r, r);
  const F4 y = r * splat(6.28318530717958647692f);
  const F4 y2 = y * y;
  F4 p = splat(-1.0f / 39916800);
  p = p * y2 + splat(1.0f / 362880);
  p = p * y2 + splat(-1.0f / 5040);
  p = p * y2 + splat(1.0f / 120);
  p = p * y2 + splat(-1.0f / 6);
  p = p * y2 + splat(1.0f);
  return y * p;
}

// e^x to about 2 ulp: x = n ln2 + r, a degree-6 polynomial in r, then 2^n in
// the exponent bits. Arguments below -87 give (nearly) 0, above 88 clamp.
inline F4 exp(F4 x) {
  const I4 nan = x != x;
  x = select(x < splat(-87.0f), splat(-87.0f), x);
  x = select(x > splat(88.0f), splat(88.0f), x);
  const F4 n = round_quick(x * splat(1.44269504088896341f));
  const F4 r = x - n * splat(0.693359375f) - n * splat(-2.12194440e-4f);
  F4 p = splat(1.9875691500e-4f);
  p = p * r + splat(1.3981999507e-3f);
  p = p * r + splat(8.3334519073e-3f);
  p = p * r + splat(4.1665795894e-2f);
  p = p * r + splat(1.6666665459e-1f);
  p = p * r + splat(5.0000001201e-1f);
  const F4 e = p * r * r + r + splat(1.0f);
  const I4 scaled = bits_i(e) + (__builtin_convertvector(n, I4) << 23);
  return select(nan, x, bits_f(scaled));
}

// tanh as dsp::tanh_fast, per lane.
inline F4 tanh(F4 x) {
  const F4 a = abs(x);
  const F4 t =
      splat(1.0f) -
      splat(2.0f) / (splat(1.0f) + exp(splat(2.0f) * select(a > splat(9.0f), splat(9.0f), a)));
  const F4 magnitude = select(a > splat(9.0f), splat(1.0f), t);
  return bits_f(bits_i(magnitude) | (bits_i(x) & splat_i(static_cast<std::int32_t>(0x80000000u))));
}

// Lanes that are neither NaN nor infinite.
inline I4 finite(F4 x) { return abs(x) <= splat(3.40282347e38f); }
inline F4 clean(F4 x) { return select(finite(x), x, F4{}); }

}  // namespace kest::audio::simd
