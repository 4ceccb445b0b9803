// Colour arithmetic. OKLab uses the published matrices in single precision.
#include "gfx/colour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/numeric.hpp"

namespace kest::gfx {

Rgb pack_rgb_u32(double r, double g, double b) {
  return (to_u32(r) << 16) | (to_u32(g) << 8) | to_u32(b);
}

Rgb pack_rgb_channels(double r, double g, double b) {
  return pack_rgb(to_channel(r), to_channel(g), to_channel(b));
}

namespace {

float decode_srgb(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// All 256 decoded values are computed once, so srgb_to_linear reads a table instead of calling pow
// per channel.
struct LinearTable {
  std::array<float, 256> v{};
  LinearTable() {
    for (std::uint32_t i = 0; i < 256; ++i) v[i] = decode_srgb(static_cast<float>(i) / 255.0f);
  }
};

// The function-local static is built on first use, with initialisation that C++ makes thread-safe,
// and shared by every later call.
const LinearTable& linear_table() {
  static const LinearTable table;
  return table;
}

}  // namespace

// Masking with 0xFF keeps the index inside the table even when a whole word is passed.
float srgb_to_linear(std::uint32_t byte) { return linear_table().v[byte & 0xFF]; }

std::uint32_t linear_to_srgb_byte(float v) {
  v = clamp_or_low(v, 0.0f, 1.0f);
  // This is the inverse curve, with 0.41666666 standing for 1 / 2.4. Example: v = 0.5 gives e ≈
  // 0.7354 and byte ≈ 188.0, returned as 188.
  float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
  // Adding 0.5 before the truncating cast rounds to the nearest byte: v = 1 gives 255.5, which
  // casts to 255.
  float byte = e * 255.0f + 0.5f;
  return static_cast<std::uint32_t>(std::clamp(byte, 0.0f, 255.0f));
}

Oklab rgb_to_oklab(Rgb c) {
  float r = srgb_to_linear(red_of(c));
  float g = srgb_to_linear(green_of(c));
  float b = srgb_to_linear(blue_of(c));
  // Linear RGB is mixed into three cone-like responses and cube-rooted; the return line then mixes
  // those into lightness and two opponent axes.
  float l = std::cbrt(0.41222146f * r + 0.53633255f * g + 0.051445995f * b);
  float m = std::cbrt(0.2119035f * r + 0.6806995f * g + 0.10739696f * b);
  float s = std::cbrt(0.08830246f * r + 0.28171885f * g + 0.6299787f * b);
  return {0.21045426f * l + 0.7936178f * m - 0.004072047f * s,
          1.9779985f * l - 2.4285922f * m + 0.4505937f * s,
          0.025904037f * l + 0.78277177f * m - 0.80867577f * s};
}

Rgb oklab_to_rgb(Oklab lab) {
  float l = lab.l + 0.39633778f * lab.a + 0.21580376f * lab.b;
  float m = lab.l - 0.105561346f * lab.a - 0.06385417f * lab.b;
  float s = lab.l - 0.08948418f * lab.a - 1.2914855f * lab.b;
  // Cubing undoes the cube root of rgb_to_oklab. Channels outside the sRGB gamut are then clamped
  // one by one inside linear_to_srgb_byte.
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  float r = 4.0767417f * l - 3.3077116f * m + 0.23096994f * s;
  float g = -1.268438f * l + 2.6097574f * m - 0.34131938f * s;
  float b = -0.004196086f * l - 0.7034186f * m + 1.7076147f * s;
  return pack_rgb(linear_to_srgb_byte(r), linear_to_srgb_byte(g), linear_to_srgb_byte(b));
}

Rgb mix_color_oklab(Rgb c0, Rgb c1, float t) {
  t = clamp_or_low(t, 0.0f, 1.0f);
  Oklab a = rgb_to_oklab(c0);
  Oklab b = rgb_to_oklab(c1);
  // Each OKLab component is interpolated linearly, so the mix follows a straight line in OKLab
  // rather than in sRGB bytes.
  return oklab_to_rgb({a.l + t * (b.l - a.l), a.a + t * (b.a - a.a), a.b + t * (b.b - a.b)});
}

Rgb lerp_color(double r0, double g0, double b0, double r1, double g1, double b1, double t) {
  auto channel = [t](double c0, double c1) {
    std::uint32_t c = to_u32(c0 + (c1 - c0) * t);
    // Only the top needs a limit here, since to_u32 already keeps values at or above 0.
    return c > 255 ? 255u : c;
  };
  return pack_rgb(channel(r0, r1), channel(g0, g1), channel(b0, b1));
}

namespace {

// The red, green and blue of a hue (degrees) before the lightness offset:
// chroma c on the leading channel of its 60-degree sector, x on the second.
std::array<double, 3> hue_sector(double h, double c, double x) {
  // Every comparison fails for NaN, so a NaN hue falls into the last sector, while hues below 0
  // land in the first.
  if (h < 60) return {c, x, 0};
  if (h < 120) return {x, c, 0};
  if (h < 180) return {0, c, x};
  if (h < 240) return {0, x, c};
  if (h < 300) return {x, 0, c};
  return {c, 0, x};
}

}  // namespace

Rgb hsl_to_rgb(double h, double s, double l) {
  s /= 100.0;
  l /= 100.0;
  double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
  double x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
  double m = l - c / 2.0;
  // Example: h = 120, s = 100 and l = 50 give c = 1, x = 0 and m = 0, and the sector {0, c, x},
  // which is pure green, 0x00FF00.
  auto [r, g, b] = hue_sector(h, c, x);
  auto byte = [m](double v) {
    double rounded = std::round((v + m) * 255.0);
    return static_cast<std::uint32_t>(to_channel(rounded));
  };
  return pack_rgb(byte(r), byte(g), byte(b));
}

std::string hsl_to_hex_color(double h, double s, double l) {
  Rgb c = hsl_to_rgb(h, s, l);
  // Eight bytes hold the '#', six hex digits and the terminator. red_of, green_of and blue_of each
  // give at most 255, so every %02x prints exactly two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", red_of(c), green_of(c), blue_of(c));
  return text;
}

std::array<double, 3> hsv_to_rgb(double h, double s, double v) {
  double c = v * s;
  double x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
  double m = v - c;
  auto [r, g, b] = hue_sector(h, c, x);
  return {std::round((r + m) * 255.0), std::round((g + m) * 255.0), std::round((b + m) * 255.0)};
}

namespace {

// Per channel: frequency, phase, amplitude, offset.
struct PaletteChannel {
  float frequency, phase, amplitude, offset;
};
struct Palette {
  std::string_view name;
  PaletteChannel red, green, blue;
};

constexpr Palette kDefaultPalette{
    "", {1, 0, 0.5f, 0.5f}, {1, 0.333f, 0.5f, 0.5f}, {1, 0.667f, 0.5f, 0.5f}};
constexpr Palette kPalettes[] = {
    {"fire", {1, 0, 0.7f, 0.8f}, {0.5f, 0.5f, 0.3f, 0.4f}, {0.3f, 0.8f, 0.1f, 0.1f}},
    {"neon", {2, 0.5f, 0.5f, 0.5f}, {1, 0.2f, 0.5f, 0.5f}, {0, 0.25f, 0.5f, 0.5f}},
    {"ocean", {0.8f, 0.3f, 0.3f, 0.1f}, {1, 0, 0.3f, 0.4f}, {0.5f, 0.6f, 0.4f, 0.7f}},
    {"forest", {1, 0.1f, 0.2f, 0.3f}, {0.5f, 0.3f, 0.3f, 0.5f}, {0.8f, 0.6f, 0.1f, 0.2f}},
    {"psychedelic", {1, 0, 0.8f, 0.5f}, {1.3f, 0.15f, 0.8f, 0.5f}, {0.7f, 0.3f, 0.8f, 0.5f}},
};

float palette_channel(const PaletteChannel& p, float t) {
  // Each channel is offset + amplitude x cos(2π(frequency x t + phase)), where 6.2831855 is 2π in
  // float. Example: the default red at t = 0 gives 0.5 + 0.5 cos 0 = 1.
  float c = p.offset + p.amplitude * std::cos(6.2831855f * (p.frequency * t + p.phase));
  return clamp_or_low(c, 0.0f, 1.0f);
}

}  // namespace

std::array<float, 3> cosine_palette(std::string_view name, float t) {
  const Palette* palette = &kDefaultPalette;
  // The scan does not stop at a match, so a later entry with the same name would win; a name found
  // nowhere keeps the default.
  for (const Palette& p : kPalettes) {
    if (p.name == name) palette = &p;
  }
  return {palette_channel(palette->red, t), palette_channel(palette->green, t),
          palette_channel(palette->blue, t)};
}

}  // namespace kest::gfx
