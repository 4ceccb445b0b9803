// Gradients, soft ellipses and cast shadows.
#include <gtest/gtest.h>

#include "gfx/gradients.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

using testing::make_frame;
using testing::touched;

// Three columns from red to blue, blended per channel: column 1's centre sits at t = 0.5, so red
// and blue are each 255 x 0.5 = 127.5, truncated to 0x7F.
TEST(FillGradientRect, HorizontalMiddleColumnTruncates) {
  FrameBuffer f = make_frame(3, 1);
  fill_gradient_rect(whole_frame(f), FillBlend{}, 0, 0, 3, 1, false, 0xFF0000, 0x0000FF, false);
  EXPECT_EQ(f.at(1, 0), 0x7F007Fu);
  EXPECT_EQ(f.at(0, 0), 0xD4002Au);  // t = 1/6: 212.5 and 42.5 truncated
}

// The last flag makes the gradient run down the rows; row 0's centre at y = 0.5 of height 4 gives
// white at 255 x (1 - 0.125) = 223.1, truncated to 0xDF.
TEST(FillGradientRect, VerticalWhiteToBlackAndThinWidth) {
  FrameBuffer f = make_frame(4, 4);
  fill_gradient_rect(whole_frame(f), FillBlend{}, 0, 0, 0.5f, 4, false, 0xFFFFFF, 0x000000, true);
  EXPECT_EQ(touched(f).size(), 4u);  // one column: ceil(0 + 0.5) = 1
  EXPECT_GT(f.at(0, 0), f.at(0, 3));
  EXPECT_EQ(f.at(0, 0), 0xDFDFDFu);  // t = 0.125
}

// With the OKLab flag set, the middle of black to white is 0x63 rather than the channel midpoint
// 0x7F; a blend alpha of 0 or a width of 0 writes no pixel.
TEST(FillGradientRect, OklabDiffersFromChannelsAndRespectsAlpha) {
  FrameBuffer a = make_frame(3, 1), b = make_frame(3, 1), c = make_frame(3, 1);
  fill_gradient_rect(whole_frame(a), FillBlend{}, 0, 0, 3, 1, true, 0x000000, 0xFFFFFF, false);
  EXPECT_EQ(a.at(1, 0), 0x636363u);  // the OKLab midpoint of black and white
  fill_gradient_rect(whole_frame(b), FillBlend{0, false, 0.0f}, 0, 0, 3, 1, true, 0, 0xFFFFFF,
                     false);
  EXPECT_TRUE(touched(b).empty());
  fill_gradient_rect(whole_frame(c), FillBlend{}, 0, 0, 0, 1, true, 0, 0xFFFFFF, false);
  EXPECT_TRUE(touched(c).empty());
}

// Corners sit on pixel centres, so each corner pixel should carry its own vertex colour to within
// one step per channel.
TEST(FillGradientTriangle, CornersKeepTheirColours) {
  FrameBuffer f = make_frame(16, 16);
  fill_gradient_triangle(whole_frame(f), FillBlend{}, 0.5f, 0.5f, 14.5f, 0.5f, 0.5f, 14.5f, false,
                         0xFF0000, 0x00FF00, 0x0000FF);
  // Compares the three 8-bit channels at shifts 16, 8 and 0, allowing a difference of at most 1 in
  // each.
  auto near = [](std::uint32_t got, std::uint32_t want) {
    for (int s : {16, 8, 0}) {
      int g = static_cast<int>((got >> s) & 0xFF), w = static_cast<int>((want >> s) & 0xFF);
      if (std::abs(g - w) > 1) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(f.at(0, 0), 0xFF0000));
  EXPECT_TRUE(near(f.at(14, 0), 0x00FF00));
  EXPECT_TRUE(near(f.at(0, 14), 0x0000FF));
}

// With default parameters the ry/rx ratio is 0.62 at both heights (8.68 / 14 and 45.88 / 74),
// while alpha falls and feather widens as height grows; a negative height gives the height-0
// radius.
TEST(CastShadow, RadiiAlphaAndFeather) {
  ShadowParams p;
  ShadowEllipse low = cast_shadow_ellipse(p, 0);
  EXPECT_FLOAT_EQ(low.rx, 14);
  EXPECT_FLOAT_EQ(low.ry, 8.68f);
  EXPECT_FLOAT_EQ(low.alpha, 0.55f);
  EXPECT_FLOAT_EQ(low.feather, 0.45f);
  ShadowEllipse high = cast_shadow_ellipse(p, 100);
  EXPECT_FLOAT_EQ(high.rx, 74);
  EXPECT_NEAR(high.ry, 45.88f, 1e-4);
  EXPECT_FLOAT_EQ(high.alpha, 0.04f);
  EXPECT_NEAR(high.feather, 0.85f, 1e-6);
  EXPECT_FLOAT_EQ(cast_shadow_ellipse(p, -5).rx, 14);
}

// d is the pixel centre's distance scaled by the radius: pixel (16, 10) has centre x 16.5, so d =
// 6.5 / 8 = 0.8125, and pixel (10, 10) gives sqrt(0.5² + 0.5²) / 8 = 0.0884, coverage 0.9116 x 255
// = 232 = 0xE8.
TEST(FillSoftEllipse, HardEdgeAndLinearFeather) {
  FrameBuffer hard = make_frame(20, 20), soft = make_frame(20, 20);
  fill_soft_ellipse(whole_frame(hard), 0xFFFFFF, FillBlend{0, false, 1}, 10, 10, 8, 8, 0);
  fill_soft_ellipse(whole_frame(soft), 0xFFFFFF, FillBlend{0, false, 1}, 10, 10, 8, 8, 1);
  EXPECT_EQ(hard.at(10, 10), 0xFFFFFFu);
  EXPECT_EQ(hard.at(16, 10), 0xFFFFFFu);  // d = 0.8125 < 1
  EXPECT_EQ(hard.at(18, 10), 0u);         // d = 1.0625
  // Feather 1: coverage 1 - d.
  EXPECT_EQ(soft.at(16, 10), 0x2F2F2Fu);  // 255 x 0.1875 = 47.8
  EXPECT_EQ(soft.at(10, 10), 0xE8E8E8u);  // d = 0.0884
}

// Centred on the origin, only the quarter with positive x and y lands in the frame; at (0, 0) the
// expected value is half of white, 127.5 truncated to 0x7F.
TEST(FillSoftEllipse, DefaultShadowBlobAtTheOriginShowsItsQuarter) {
  FrameBuffer f = make_frame(40, 40);
  fill_soft_ellipse(whole_frame(f), 0xFFFFFF, FillBlend{0, false, 0.5f}, 0, 0, 16, 8, 0.45f);
  // Every touched pixel stays inside the radii, 16 across and 8 down.
  for (auto [x, y] : touched(f)) {
    EXPECT_LT(x, 16);
    EXPECT_LT(y, 8);
  }
  EXPECT_EQ(f.at(0, 0), 0x7F7F7Fu);
}

}  // namespace
}  // namespace kest::gfx
