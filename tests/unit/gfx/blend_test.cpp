// Pixel blending by mode and colour space, coverage plotting and segment
// clipping.
#include <gtest/gtest.h>

#include <limits>

#include "gfx/blend.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

struct BlendCase {
  const char* what;
  std::uint32_t dst;
  Rgb colour;
  float coverage;
  std::uint8_t mode;
  bool linear;
  std::uint32_t expected;
};

TEST(BlendPixel, Table) {
  const BlendCase cases[] = {
      {"normal full writes the colour, clears the mark", 0x01123456, 0xABCDEF, 1, 0, false,
       0xABCDEF},
      {"additive", 0x646464, 0xC8C8C8, 0.5f, 1, false, 0xC8C8C8},
      {"additive saturates", 0xFA0A00, 0xC8C8C8, 0.5f, 1, false, 0xFF6E64},
      {"subtract stops at 0", 0x323232, 0xC8C8C8, 1, 4, false, 0x000000},
      {"screen of white is white", 0x102030, 0xFFFFFF, 1, 3, false, 0xFFFFFF},
      {"multiply by black is black", 0x102030, 0x000000, 1, 2, false, 0x000000},
      {"overlay below half: 2 s d", 0x4D4D4D, 0xC8C8C8, 1, 5, false, 0x787878},
      {"overlay above half: screen-like", 0xB3B3B3, 0xC8C8C8, 1, 5, false, 0xDEDEDE},
      {"mode 9 blends as normal", 0x000000, 0xFFFFFF, 0.5f, 9, false, 0x7F7F7F},
      {"sRGB truncates 127.5", 0x000000, 0xFFFFFF, 0.5f, 0, false, 0x7F7F7F},
      {"linear rounds to the nearest byte", 0x000000, 0xFFFFFF, 0.5f, 0, true, 0xBCBCBC},
      {"linear additive", 0x646464, 0x646464, 1, 1, true, 0x8A8A8A},
      {"linear subtract", 0x646464, 0x646464, 1, 4, true, 0x000000},
      {"coverage above 1 acts as 1", 0x000000, 0x405060, 1.7f, 0, false, 0x405060},
  };
  for (const BlendCase& c : cases) {
    FrameBuffer f = testing::make_frame(2, 2, c.dst);
    blend_pixel(whole_frame(f), 1, 1, c.coverage, c.colour, c.mode, c.linear);
    EXPECT_EQ(f.at(1, 1), c.expected) << c.what;
    EXPECT_EQ(f.at(0, 0), c.dst) << c.what;
  }
}

// The table is worked out four old values at a time; every entry must equal
// blend_word's channel for that old value, in every mode and colour space.
TEST(BlendTable, EqualsBlendWordForEveryOldValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Rgb colours[] = {0x000000, 0xFFFFFF, 0x808080, 0x7F7F7F, 0x123456, 0xFF0080, 0x01FE7F};
  const float alphas[] = {1e-7f, 0.1f, 0.25f, 0.5f, 1.0f / 3, 0.7f, 0.998f, 0.999f, 1, 1.5f, nan};
  const std::uint8_t modes[] = {0, 1, 2, 3, 4, 5, 6, 200};
  for (bool linear : {false, true}) {
    for (std::uint8_t mode : modes) {
      for (Rgb colour : colours) {
        for (float a : alphas) {
          BlendTable table;
          make_blend_table(table, colour, a, mode, linear);
          for (std::uint32_t d = 0; d < 256; ++d) {
            const std::uint32_t want = blend_word(pack_rgb(d, d, d), colour, a, mode, linear);
            const std::uint32_t got = pack_rgb(table.red[d], table.green[d], table.blue[d]);
            ASSERT_EQ(got, want) << "mode " << int(mode) << " colour " << std::hex << colour
                                 << std::dec << " alpha " << a << " old " << d << " linear "
                                 << linear;
          }
        }
      }
    }
  }
}

TEST(BlendPixel, IgnoresOutsideAndZeroCoverage) {
  FrameBuffer f = testing::make_frame(2, 2, 0x010101);
  Canvas c = whole_frame(f);
  blend_pixel(c, -1, 0, 1, 0xFFFFFF, 0, false);
  blend_pixel(c, 2, 0, 1, 0xFFFFFF, 0, false);
  blend_pixel(c, 0, 2, 1, 0xFFFFFF, 0, false);
  blend_pixel(c, 0, 0, 0, 0xFFFFFF, 0, false);
  blend_pixel(c, 0, 0, -0.2f, 0xFFFFFF, 0, false);
  blend_pixel(c, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0xFFFFFF, 0, false);
  EXPECT_TRUE(testing::touched(f, 0x010101).empty());
}

TEST(PlotCoverage, ClampsAndMarks) {
  FrameBuffer f = testing::make_frame(4, 4, 0x000000);
  CoverageLine steep{whole_frame(f), 0xFFFFFF, false, true};
  plot_coverage(steep, 1, 2, 1.7f);  // steep: x = minor 2, y = major 1
  EXPECT_EQ(f.at(2, 1), 0x01FFFFFFu);
  plot_coverage(steep, 3, 3, -0.2f);
  EXPECT_EQ(f.at(3, 3), 0u);
  CoverageLine additive{whole_frame(f), 0x808080, true, false};
  f.pixels[0] = 0x909090;
  plot_coverage(additive, 0, 0, 1);
  EXPECT_EQ(f.at(0, 0), 0x01FFFFFFu);
}

TEST(ClipLineToRect, CohenSutherland) {
  float x0 = -10, y0 = 5, x1 = 5, y1 = 5;
  ASSERT_TRUE(clip_line_to_rect(x0, y0, x1, y1, 3, 7));
  EXPECT_FLOAT_EQ(x0, 0);
  EXPECT_FLOAT_EQ(x1, 3);
  EXPECT_FLOAT_EQ(y0, 5);
  float a = 0, b = -5, c = 10, d = -1;
  EXPECT_FALSE(clip_line_to_rect(a, b, c, d, 3, 7));
  float e = -1e30f, g = 1, h = 1e30f, i = 2;
  ASSERT_TRUE(clip_line_to_rect(e, g, h, i, 9, 9));
  EXPECT_FLOAT_EQ(e, 0);
  EXPECT_FLOAT_EQ(h, 9);
}

}  // namespace
}  // namespace kest::gfx
