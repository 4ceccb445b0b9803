// Saturating number conversions for the drawing code. Script numbers may be
// NaN or infinite; none of them may reach a plain float-to-integer cast, which
// is undefined out of range. Every conversion truncates toward zero, saturates
// at the target's bounds and maps NaN to 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kest::gfx {

template <typename Int>
constexpr Int saturate_to(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // The largest double not above the bound: 2^63 - 1 is not representable.
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

inline std::int32_t to_i32(double v) { return saturate_to<std::int32_t>(v); }
inline std::uint32_t to_u32(double v) { return saturate_to<std::uint32_t>(v); }
inline std::int64_t to_i64(double v) { return saturate_to<std::int64_t>(v); }

// A number limited to 0..255 and truncated (blend modes, flags).
inline std::uint8_t to_byte(double v) { return saturate_to<std::uint8_t>(v); }

// A colour channel: the signed conversion, then limited to 0..255.
inline std::uint32_t to_channel(double v) {
  std::int64_t c = to_i64(v);
  return static_cast<std::uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

// Limited to lo..hi with NaN giving lo (std::clamp passes NaN through).
inline float clamp_or_low(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// A switch read from a script number: on when the truncated number is not 0.
inline bool truncates_nonzero(double v) { return to_i64(v) != 0; }

}  // namespace kest::gfx
