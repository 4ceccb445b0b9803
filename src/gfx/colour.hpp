// Packed colours and the colour arithmetic that drawing shares: sRGB transfer,
// OKLab mixing, channel-wise interpolation, HSL and HSV conversion and the
// cosine palettes of the procedural textures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kest::gfx {

// 0x00RRGGBB. In the frame buffer bit 24 is the 2-D mark (see kMarkBit).
using Rgb = std::uint32_t;

// Pixels that post-processing must leave alone: 2-D lines, fills, flat faces.
inline constexpr std::uint32_t kMarkBit = 0x01000000u;

constexpr std::uint32_t red_of(Rgb c) { return (c >> 16) & 0xFF; }
constexpr std::uint32_t green_of(Rgb c) { return (c >> 8) & 0xFF; }
constexpr std::uint32_t blue_of(Rgb c) { return c & 0xFF; }
constexpr Rgb pack_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r << 16) | (g << 8) | b;
}

// Packs script numbers the way `set_color` and `clear` do: each channel
// limited to 0..4294967295 and truncated, then shifted without limiting to
// 255 (a channel above 255 spills into its neighbour's bits, as documented).
Rgb pack_rgb_u32(double r, double g, double b);
// Packs script numbers with each channel limited to 0..255 (gradients, mixes).
Rgb pack_rgb_channels(double r, double g, double b);

// The sRGB transfer function, byte to linear light 0..1 (exact table).
float srgb_to_linear(std::uint32_t byte);
// Linear light to the nearest sRGB byte (value clamped to 0..1 first).
std::uint32_t linear_to_srgb_byte(float v);

struct Oklab {
  float l = 0, a = 0, b = 0;
};
Oklab rgb_to_oklab(Rgb c);
Rgb oklab_to_rgb(Oklab lab);

// The perceptual mix of two colours, t limited to 0..1.
Rgb mix_color_oklab(Rgb c0, Rgb c1, float t);

// Channel-wise c0 + t (c1 - c0) in double precision; t is not limited, so it
// extrapolates, but each channel is clamped to 0..255 before packing so that
// no channel spills into its neighbour.
Rgb lerp_color(double r0, double g0, double b0, double r1, double g1, double b1, double t);

// HSL (hue in degrees, saturation and lightness in percent) to a colour, and
// to its "#rrggbb" text; both give the same colour.
Rgb hsl_to_rgb(double h, double s, double l);
std::string hsl_to_hex_color(double h, double s, double l);

// HSV (hue in degrees, saturation and value 0..1) to red, green and blue
// rounded half away from zero and not limited to 0..255.
std::array<double, 3> hsv_to_rgb(double h, double s, double v);

// The cosine palette named `name` (unknown names give the default) at t:
// r, g, b each in 0..1.
std::array<float, 3> cosine_palette(std::string_view name, float t);

}  // namespace kest::gfx
