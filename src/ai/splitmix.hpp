// The SplitMix64 generator shared by networks and dialog models, and the two
// draws made from it. Every step is wrapping 64-bit arithmetic.
#pragma once

#include <cstdint>

namespace kest::ai {

inline constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15ULL;

inline std::uint64_t splitmix_next(std::uint64_t& state) {
  state += kGoldenGamma;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Uniform in [0, 1) from the top 24 bits of one step.
inline float splitmix_uniform(std::uint64_t& state) {
  return static_cast<float>(splitmix_next(state) >> 40) * 0x1p-24f;
}

// Uniform in [-scale, scale), all in 32-bit arithmetic.
inline float splitmix_symmetric(std::uint64_t& state, float scale) {
  return (splitmix_uniform(state) * 2.0f - 1.0f) * scale;
}

}  // namespace kest::ai
