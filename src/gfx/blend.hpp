// Pixel blending: one colour mixed into one frame pixel by a blend mode and a
// coverage, in sRGB bytes or in linear light.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

// The blend-mode byte of the drawing state and of every draw item.
enum BlendMode : std::uint8_t {
  kBlendNormal = 0,
  kBlendAdditive = 1,
  kBlendMultiply = 2,
  kBlendScreen = 3,
  kBlendSubtract = 4,
  kBlendOverlay = 5,
  // 6..255 blend as normal.
};

// `dst` with `colour` mixed in at coverage a (0 < a <= 1) by `mode`; the
// result has the mark and the top bits clear. sRGB path: channels truncated;
// linear path: decoded, mixed, encoded to the nearest byte.
std::uint32_t blend_word(std::uint32_t dst, Rgb colour, float a, std::uint8_t mode, bool linear);

// The same with the mode fixed at compile time, for the per-pixel loops; pick
// the instance with with_blend_mode.
template <std::uint8_t Mode>
std::uint32_t blend_word_as(std::uint32_t dst, Rgb colour, float a, bool linear);

// Calls f(std::integral_constant<std::uint8_t, M>) for the mode M that blends
// like `mode` (6..255 blend as 0), so a loop inside f knows its mode.
template <typename F>
decltype(auto) with_blend_mode(std::uint8_t mode, F&& f) {
  switch (mode) {
    case kBlendAdditive:
      return f(std::integral_constant<std::uint8_t, kBlendAdditive>{});
    case kBlendMultiply:
      return f(std::integral_constant<std::uint8_t, kBlendMultiply>{});
    case kBlendScreen:
      return f(std::integral_constant<std::uint8_t, kBlendScreen>{});
    case kBlendSubtract:
      return f(std::integral_constant<std::uint8_t, kBlendSubtract>{});
    case kBlendOverlay:
      return f(std::integral_constant<std::uint8_t, kBlendOverlay>{});
    default:
      return f(std::integral_constant<std::uint8_t, kBlendNormal>{});
  }
}

// Blends into pixel (x, y) of the canvas with the coverage clamped to 0..1;
// nothing outside the canvas or at coverage <= 0 (or NaN). Clears the mark.
void blend_pixel(const Canvas& canvas, int x, int y, float coverage, Rgb colour, std::uint8_t mode,
                 bool linear);

// Per channel min(old + add, 255); the result has no mark.
inline std::uint32_t add_saturating(std::uint32_t dst, Rgb add) {
  return pack_rgb(std::min(red_of(dst) + red_of(add), 255u),
                  std::min(green_of(dst) + green_of(add), 255u),
                  std::min(blue_of(dst) + blue_of(add), 255u));
}
// Each channel of `colour` times alpha, truncated (alpha clamped to 0..1).
Rgb scale_colour(Rgb colour, float alpha);

// One anti-aliased line in progress: plot_coverage maps (major, minor) to
// (x, y) = (minor, major) when steep, else (major, minor).
struct CoverageLine {
  Canvas canvas;
  Rgb colour = 0;
  bool additive = false;
  bool steep = false;
};

// Plots one pixel at coverage c (clamped to 0..1, nothing at c <= 0): additive
// min(d + s c, 255), otherwise d (1 - c) + s c; truncated; mark set. Inline:
// the line walkers call it for every pixel.
inline void plot_coverage(const CoverageLine& line, int major, int minor, float coverage);

// Cohen-Sutherland clipping of a segment, in place, to [0, xmax] x [0, ymax];
// false when nothing is left.
bool clip_line_to_rect(float& x0, float& y0, float& x1, float& y1, float xmax, float ymax);

// blend_word for one fixed colour, coverage and mode as three tables of the
// 256 possible old channel values: the same results, for fills that blend
// one colour into many pixels.
struct BlendTable {
  std::uint8_t red[256], green[256], blue[256];
  std::uint32_t apply(std::uint32_t dst) const {
    return pack_rgb(red[red_of(dst)], green[green_of(dst)], blue[blue_of(dst)]);
  }
};
void make_blend_table(BlendTable& table, Rgb colour, float a, std::uint8_t mode, bool linear);

namespace blend_detail {

// One channel; d and s are fractions 0..1 of full scale, the result too.
template <std::uint8_t Mode>
[[gnu::always_inline]] inline float mix_fraction(float d, float s, float a) {
  if constexpr (Mode == kBlendAdditive) {
    return std::min(d + s * a, 1.0f);
  } else if constexpr (Mode == kBlendMultiply) {
    return d * (1 - a) + (s * d) * a;
  } else if constexpr (Mode == kBlendScreen) {
    return d * (1 - a) + (1 - (1 - s) * (1 - d)) * a;
  } else if constexpr (Mode == kBlendSubtract) {
    return std::max(d - s * a, 0.0f);
  } else if constexpr (Mode == kBlendOverlay) {
    float o = d < 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    return d * (1 - a) + o * a;
  } else {
    return d * (1 - a) + s * a;
  }
}

// The sRGB path on bytes: additive, subtract and normal work on bytes
// directly, the others on fractions scaled back; truncated.
template <std::uint8_t Mode>
[[gnu::always_inline]] inline std::uint32_t srgb_channel(std::uint32_t db, std::uint32_t sb,
                                                         float a) {
  float d = static_cast<float>(db);
  float s = static_cast<float>(sb);
  float v;
  if constexpr (Mode == kBlendAdditive) {
    v = std::min(d + s * a, 255.0f);
  } else if constexpr (Mode == kBlendSubtract) {
    v = std::max(d - s * a, 0.0f);
  } else if constexpr (Mode == kBlendNormal) {
    v = d * (1 - a) + s * a;
  } else {
    v = mix_fraction<Mode>(d / 255.0f, s / 255.0f, a) * 255.0f;
  }
  // NaN-safe limit: a NaN coverage from a caller gives 0, never a bad cast.
  return static_cast<std::uint32_t>(v >= 0 ? (v <= 255.0f ? v : 255.0f) : 0.0f);
}

template <std::uint8_t Mode>
inline std::uint32_t linear_channel(std::uint32_t db, std::uint32_t sb, float a) {
  return linear_to_srgb_byte(mix_fraction<Mode>(srgb_to_linear(db), srgb_to_linear(sb), a));
}

}  // namespace blend_detail

template <std::uint8_t Mode>
[[gnu::always_inline]] inline std::uint32_t blend_word_as(std::uint32_t dst, Rgb colour, float a,
                                                          bool linear) {
  using namespace blend_detail;
  if (linear) {
    return pack_rgb(linear_channel<Mode>(red_of(dst), red_of(colour), a),
                    linear_channel<Mode>(green_of(dst), green_of(colour), a),
                    linear_channel<Mode>(blue_of(dst), blue_of(colour), a));
  }
  return pack_rgb(srgb_channel<Mode>(red_of(dst), red_of(colour), a),
                  srgb_channel<Mode>(green_of(dst), green_of(colour), a),
                  srgb_channel<Mode>(blue_of(dst), blue_of(colour), a));
}

inline void plot_coverage(const CoverageLine& line, int major, int minor, float coverage) {
  int x = line.steep ? minor : major;
  int y = line.steep ? major : minor;
  if (!line.canvas.contains(x, y)) return;
  float c = clamp_or_low(coverage, 0.0f, 1.0f);
  if (c <= 0) return;
  std::uint32_t& px = line.canvas.at(x, y);
  px = (line.additive ? blend_word_as<kBlendAdditive>(px, line.colour, c, false)
                      : blend_word_as<kBlendNormal>(px, line.colour, c, false)) |
       kMarkBit;
}

}  // namespace kest::gfx
