// Colour packing, OKLab mixing, channel interpolation, HSL, HSV and the
// cosine palettes.
#include <gtest/gtest.h>

#include <limits>

#include "gfx/colour.hpp"

namespace kest::gfx {
namespace {

TEST(PackRgb, SetColorSpillsAndMixChannelsClamp) {
  EXPECT_EQ(pack_rgb_u32(255, 128, 255), 0xFF80FFu);
  EXPECT_EQ(pack_rgb_u32(0, 256, 0), 0x010000u);  // documented spill of `set_color`
  EXPECT_EQ(pack_rgb_u32(-20, 0, 0), 0u);
  EXPECT_EQ(pack_rgb_u32(std::numeric_limits<double>::quiet_NaN(), 1, 2), 0x000102u);
  EXPECT_EQ(pack_rgb_channels(300, -4, 12.9), 0xFF000Cu);
}

TEST(MixColorOklab, MidpointsAndClampedT) {
  EXPECT_EQ(mix_color_oklab(0x000000, 0xFFFFFF, 0.5f), 0x636363u);
  EXPECT_EQ(mix_color_oklab(0x000000, 0xFFFFFF, 2.0f), 0xFFFFFFu);
  EXPECT_EQ(mix_color_oklab(0x000000, 0xFFFFFF, -1.0f), 0x000000u);
  EXPECT_EQ(mix_color_oklab(0x204080, 0xFFFFFF, 0.0f), 0x204080u);
  EXPECT_EQ(mix_color_oklab(0x000000, 0xFFFFFF, std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(LerpColor, TruncatesAndClampsEachChannel) {
  EXPECT_EQ(lerp_color(0, 0, 0, 255, 255, 255, 0.5), 0x7F7F7Fu);
  EXPECT_EQ(lerp_color(10, 20, 30, 255, 255, 255, 0), 0x0A141Eu);
  // t outside 0..1 clamps each channel instead of spilling into the next one.
  EXPECT_EQ(lerp_color(0, 0, 0, 255, 100, 255, 2), 0xFFC8FFu);
  EXPECT_EQ(lerp_color(0, 200, 0, 255, 100, 255, -1), 0x00FF00u);
  EXPECT_EQ(lerp_color(0, 0, 0, 255, 255, 255, std::numeric_limits<double>::infinity()), 0xFFFFFFu);
}

TEST(Hsl, HexTextAndColour) {
  EXPECT_EQ(hsl_to_hex_color(0, 100, 50), "#ff0000");
  EXPECT_EQ(hsl_to_hex_color(120, 100, 50), "#00ff00");
  EXPECT_EQ(hsl_to_hex_color(0, 0, 100), "#ffffff");
  EXPECT_EQ(hsl_to_hex_color(-30, 100, 50), "#ff0000");  // negative hue: first case, green < 0
  EXPECT_EQ(hsl_to_rgb(120, 100, 50), 0x00FF00u);
  EXPECT_EQ(hsl_to_rgb(0, 70, 50), 0xD92626u);
}

TEST(Hsv, RoundsAndDoesNotLimit) {
  using A = std::array<double, 3>;
  EXPECT_EQ(hsv_to_rgb(0, 1, 1), (A{255, 0, 0}));
  EXPECT_EQ(hsv_to_rgb(60, 1, 1), (A{255, 255, 0}));
  EXPECT_EQ(hsv_to_rgb(300, 1, 1), (A{255, 0, 255}));
  EXPECT_EQ(hsv_to_rgb(0, 1, 2), (A{510, 0, 0}));
}

TEST(CosinePalette, DefaultAndClampedPresets) {
  auto rainbow = cosine_palette("rainbow", 0);
  EXPECT_FLOAT_EQ(rainbow[0], 1.0f);
  EXPECT_NEAR(rainbow[1], 0.25f, 0.01f);
  EXPECT_NEAR(rainbow[2], 0.25f, 0.01f);
  auto fire = cosine_palette("fire", 0);
  EXPECT_FLOAT_EQ(fire[0], 1.0f);  // 1.5 clamped
  EXPECT_NEAR(fire[1], 0.1f, 1e-5f);
  EXPECT_NEAR(fire[2], 0.13f, 0.01f);
  EXPECT_EQ(cosine_palette("Fire", 0), rainbow);  // names match exactly
}

TEST(SrgbTransfer, RoundTripsEveryByte) {
  for (std::uint32_t b = 0; b < 256; ++b) EXPECT_EQ(linear_to_srgb_byte(srgb_to_linear(b)), b);
  EXPECT_EQ(linear_to_srgb_byte(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(linear_to_srgb_byte(7), 255u);
}

}  // namespace
}  // namespace kest::gfx
