// Size guards. Sizes reach the engine from scripts and from files; every
// array the engine allocates is bounded so that a huge count is refused
// instead of attempted.
#pragma once

#include <cstdint>
#include <optional>

namespace kest::ai {

// The most 32-bit values one array may hold (256 MiB).
inline constexpr std::uint64_t kMaxValues = std::uint64_t{1} << 26;

// a * b when it does not overflow, else nothing.
inline std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// True when a * b values fit in one array.
inline bool fits_values(std::uint64_t a, std::uint64_t b) {
  auto p = checked_mul(a, b);
  return p && *p <= kMaxValues;
}

}  // namespace kest::ai
