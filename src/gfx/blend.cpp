#include "gfx/blend.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gfx/lanes.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

std::uint32_t blend_word(std::uint32_t dst, Rgb colour, float a, std::uint8_t mode, bool linear) {
  return with_blend_mode(
      mode, [&](auto m) { return blend_word_as<decltype(m)::value>(dst, colour, a, linear); });
}

void blend_pixel(const Canvas& canvas, int x, int y, float coverage, Rgb colour, std::uint8_t mode,
                 bool linear) {
  if (!canvas.contains(x, y)) return;
  float a = clamp_or_low(coverage, 0.0f, 1.0f);
  if (a <= 0) return;
  std::uint32_t& px = canvas.at(x, y);
  px = blend_word(px, colour, a, mode, linear);
}

namespace {

// srgb_channel for four old values at once: the same operations in the same
// order, lane by lane, so every lane equals the one-value result exactly.
// std::min(x, c) is c < x ? c : x and std::max(x, c) is x < c ? c : x.

// d / 255 for every byte d, as the one-value path divides (the compiler
// rounds constant quotients as the processor does).
constexpr std::array<float, 256> kByteFractions = [] {
  std::array<float, 256> out{};
  for (std::size_t d = 0; d < 256; ++d) out[d] = static_cast<float>(d) / 255.0f;
  return out;
}();

template <std::uint8_t Mode>
[[gnu::always_inline]] inline Int4 srgb_channel4(Float4 d, Float4 df, std::uint32_t sb, float a) {
  const Float4 zero{}, full = zero + 255.0f;
  const float s = static_cast<float>(sb);
  Float4 v;
  if constexpr (Mode == kBlendAdditive) {
    v = d + s * a;
    v = (255.0f < v) ? full : v;
  } else if constexpr (Mode == kBlendSubtract) {
    v = d - s * a;
    v = (v < 0.0f) ? zero : v;
  } else if constexpr (Mode == kBlendNormal) {
    v = d * (1 - a) + s * a;
  } else {
    const float sf = s / 255.0f;
    Float4 o;
    if constexpr (Mode == kBlendMultiply) {
      o = sf * df;
    } else if constexpr (Mode == kBlendScreen) {
      o = 1 - (1 - sf) * (1 - df);
    } else {
      o = (df < 0.5f) ? 2 * sf * df : 1 - 2 * (1 - sf) * (1 - df);
    }
    v = (df * (1 - a) + o * a) * 255.0f;
  }
  v = (v >= 0.0f) ? ((v <= 255.0f) ? v : full) : zero;
  return __builtin_convertvector(v, Int4);
}

}  // namespace

void make_blend_table(BlendTable& table, Rgb colour, float a, std::uint8_t mode, bool linear) {
  with_blend_mode(mode, [&](auto m) {
    constexpr std::uint8_t M = decltype(m)::value;
    if (linear) {
      for (std::uint32_t d = 0; d < 256; ++d) {
        // Grey d through the blend gives each channel's result for old value d.
        std::uint32_t out = blend_word_as<M>(pack_rgb(d, d, d), colour, a, true);
        table.red[d] = static_cast<std::uint8_t>(red_of(out));
        table.green[d] = static_cast<std::uint8_t>(green_of(out));
        table.blue[d] = static_cast<std::uint8_t>(blue_of(out));
      }
      return;
    }
    const Float4 step{0, 1, 2, 3};
    for (std::uint32_t d = 0; d < 256; d += 4) {
      const Float4 old = step + static_cast<float>(d);
      Float4 fraction;
      std::memcpy(&fraction, kByteFractions.data() + d, sizeof fraction);
      const Int4 r = srgb_channel4<M>(old, fraction, red_of(colour), a);
      const Int4 g = srgb_channel4<M>(old, fraction, green_of(colour), a);
      const Int4 b = srgb_channel4<M>(old, fraction, blue_of(colour), a);
      for (std::uint32_t k = 0; k < 4; ++k) {
        table.red[d + k] = static_cast<std::uint8_t>(r[k]);
        table.green[d + k] = static_cast<std::uint8_t>(g[k]);
        table.blue[d + k] = static_cast<std::uint8_t>(b[k]);
      }
    }
  });
}

Rgb scale_colour(Rgb colour, float alpha) {
  float a = clamp_or_low(alpha, 0.0f, 1.0f);
  auto scale = [a](std::uint32_t c) {
    return static_cast<std::uint32_t>(static_cast<float>(c) * a);
  };
  return pack_rgb(scale(red_of(colour)), scale(green_of(colour)), scale(blue_of(colour)));
}

bool clip_line_to_rect(float& x0, float& y0, float& x1, float& y1, float xmax, float ymax) {
  auto outcode = [xmax, ymax](float x, float y) {
    int code = 0;
    if (x < 0) code |= 1;
    if (x > xmax) code |= 2;
    if (y < 0) code |= 4;
    if (y > ymax) code |= 8;
    return code;
  };
  // Each round moves one end onto a rectangle side; four rounds per end at most
  // in exact arithmetic. The cap only guards against rounding ping-pong.
  for (int round = 0; round < 16; ++round) {
    int c0 = outcode(x0, y0);
    int c1 = outcode(x1, y1);
    if ((c0 | c1) == 0) {
      // Coordinates near the float range can overflow into NaN on the way.
      return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }
    if (c0 & c1) return false;
    int code = c0 ? c0 : c1;
    float x, y;
    if (code & 1) {
      x = 0;
      y = y0 + (0 - x0) * (y1 - y0) / (x1 - x0);
    } else if (code & 2) {
      x = xmax;
      y = y0 + (xmax - x0) * (y1 - y0) / (x1 - x0);
    } else if (code & 4) {
      y = 0;
      x = x0 + (0 - y0) * (x1 - x0) / (y1 - y0);
    } else {
      y = ymax;
      x = x0 + (ymax - y0) * (x1 - x0) / (y1 - y0);
    }
    if (code == c0) {
      x0 = x, y0 = y;
    } else {
      x1 = x, y1 = y;
    }
  }
  return false;
}

}  // namespace kest::gfx
