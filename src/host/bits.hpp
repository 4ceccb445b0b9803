// Bit counting that stays inline on every target.
#pragma once

#include <bit>
#include <cstdint>

namespace kest {

// Counts set bits. Without a popcount instruction in the target, std::popcount
// is a library call; this branch-free form is inlined instead.
inline int bit_count(std::uint32_t x) noexcept {
#ifdef __POPCNT__
  return std::popcount(x);
#else
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0f0f0f0fu) * 0x01010101u) >> 24);
#endif
}

}  // namespace kest
