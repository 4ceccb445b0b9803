// 2-D lines: Bresenham, blended and anti-aliased, their clipping, and that a
// line drawn band by band equals the line drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "gfx/blend.hpp"
#include "gfx/lines.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

using testing::make_frame;
using testing::touched;

TEST(RasterLine2d, VerticalLineWritesTheColumnWithMark) {
  FrameBuffer f = make_frame(10, 10);
  raster_line_2d(whole_frame(f), 0x123456, 5, 0, 5, 9);
  auto px = touched(f);
  ASSERT_EQ(px.size(), 10u);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(f.at(5, y), 0x01123456u);
}

TEST(RasterLine2d, NothingOutsideOrNonFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FrameBuffer f = make_frame(10, 10);
  raster_line_2d(whole_frame(f), 0xFFFFFF, -5, -5, -1, -20);
  raster_line_2d(whole_frame(f), 0xFFFFFF, 0, 0, inf, 5);
  raster_line_2d(whole_frame(f), 0xFFFFFF, nan, 0, 5, 5);
  blend_line_2d(whole_frame(f), 0xFFFFFF, 0, 1, 0, -3, 9, -1);
  EXPECT_TRUE(touched(f).empty());
}

// Segments inside the frame (ends on its edges, fractions, -0) skip the
// clipping; their pixels must be the integer Bresenham walk between the
// truncated ends, and ends just outside must still be clipped.
TEST(RasterLine2d, InFrameSegmentsAreTheBresenhamWalkOfTheTruncatedEnds) {
  struct Segment {
    float x0, y0, x1, y1;
  };
  const Segment inside[] = {
      {0, 0, 19, 11}, {19, 11, 0, 0}, {-0.0f, 5.9f, 18.99f, -0.0f}, {3.5f, 2.2f, 3.7f, 10.9f},
      {19, 0, 0, 11}, {7, 7, 7, 7},   {0.999f, 10.5f, 17.2f, 10.5f}};
  for (const Segment& s : inside) {
    FrameBuffer got = make_frame(20, 12), want = make_frame(20, 12);
    raster_line_2d(whole_frame(got), 0x00FF00, s.x0, s.y0, s.x1, s.y1);
    int x = static_cast<int>(s.x0), y = static_cast<int>(s.y0);
    const int x1 = static_cast<int>(s.x1), y1 = static_cast<int>(s.y1);
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y), sx = x1 > x ? 1 : -1,
              sy = y1 > y ? 1 : -1;
    for (int err = dx + dy;;) {
      whole_frame(want).at(x, y) = 0x0100FF00;
      if (x == x1 && y == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
    EXPECT_EQ(got.pixels, want.pixels) << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
  }
  // Just past the right edge the segment is clipped away (the clip rectangle
  // ends at x = 19), not truncated to column 19.
  FrameBuffer f = make_frame(20, 12);
  raster_line_2d(whole_frame(f), 0xFFFFFF, 19.5f, 0, 19.5f, 11);
  EXPECT_TRUE(touched(f).empty());
}

TEST(BlendLine2d, ClipsToTheFrame) {
  FrameBuffer f = make_frame(4, 8);
  blend_line_2d(whole_frame(f), 0x808080, 0, 1, -10, 5, 5, 5);
  auto px = touched(f);
  EXPECT_EQ(px, (std::set<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}}));
  EXPECT_EQ(f.at(2, 5), 0x01808080u);
}

TEST(BlendLine2d, AdditiveScalesBelowOpaque) {
  FrameBuffer f = make_frame(4, 1, 0x101010);
  blend_line_2d(whole_frame(f), 0x808080, kBlendAdditive, 0.999f, 0, 0, 1, 0);
  blend_line_2d(whole_frame(f), 0x808080, kBlendAdditive, 0.5f, 2, 0, 3, 0);
  EXPECT_EQ(f.at(0, 0), 0x01909090u);
  EXPECT_EQ(f.at(3, 0), 0x01505050u);
}

// A blended line picks its mode once (a table for long lines, the fixed-mode
// blend for short ones); each of its pixels must be blend_pixel at coverage
// alpha with the mark set, for every mode and for alphas that blend nothing.
TEST(BlendLine2d, EqualsBlendPixelAtEveryPointOfTheLine) {
  struct Segment {
    float x0, y0, x1, y1;
  };
  const Segment segments[] = {{2, 3, 9, 7},          {1.5f, 0.2f, 90.2f, 57.9f}, {95, 2, 0.5f, 60},
                              {-40, 30, 140, 33.5f}, {50.5f, 70, 50.9f, -3},     {3, 59, 93, 1}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float alphas[] = {0.5f, 0.25f, 1, 1.5f, 0, -1, nan};
  for (std::uint8_t mode : {0, 2, 3, 4, 5, 6, 77}) {
    for (float alpha : alphas) {
      for (const Segment& s : segments) {
        FrameBuffer got = make_frame(100, 64), want = make_frame(100, 64),
                    where = make_frame(100, 64);
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
          got.pixels[i] = want.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
        }
        blend_line_2d(whole_frame(got), 0x3C90E7, mode, alpha, s.x0, s.y0, s.x1, s.y1);
        raster_line_2d(whole_frame(where), 0xFFFFFF, s.x0, s.y0, s.x1, s.y1);
        for (const auto& [x, y] : touched(where)) {
          blend_pixel(whole_frame(want), x, y, alpha, 0x3C90E7, mode, false);
          whole_frame(want).at(x, y) |= kMarkBit;
        }
        ASSERT_EQ(got.pixels, want.pixels) << int(mode) << " " << alpha << " " << s.x0;
      }
    }
  }
}

TEST(DrawLineAa, ZeroLengthPlotsTheEndPixel) {
  FrameBuffer f = make_frame(8, 8);
  draw_line_aa(whole_frame(f), 0xFFFFFF, false, 3.2f, 4.7f, 3.2f, 4.7f);
  EXPECT_EQ(touched(f), (std::set<std::pair<int, int>>{{3, 4}}));
  EXPECT_EQ(f.at(3, 4), 0x01FFFFFFu);
}

TEST(DrawLineAa, FarEndPointsAreClippedBeforeTheLoop) {
  // A line to x = 1e12 must end at once and draw only in-frame pixels.
  FrameBuffer f = make_frame(64, 16);
  draw_line_aa(whole_frame(f), 0xFFFFFF, false, 2.0f, 3.25f, 1e12f, 3.25f);
  draw_line_aa(whole_frame(f), 0xFFFFFF, true, -1e12f, 9.5f, 1e12f, 9.5f);
  draw_line_aa(whole_frame(f), 0xFFFFFF, false, 5.0f, -1e12f, 5.5f, 1e12f);
  draw_line_aa(whole_frame(f), 0xFFFFFF, false, -3e38f, 12.5f, 3e38f, 12.5f);
  draw_line_aa(whole_frame(f), 0xFFFFFF, false, 3e38f, -3e38f, -3e38f, 3e38f);
  EXPECT_NE(f.at(30, 3), 0u);
  EXPECT_NE(f.at(40, 12), 0u);
  EXPECT_NE(f.at(63, 9), 0u);
  EXPECT_NE(f.at(5, 15), 0u);
}

TEST(DrawLineAa, ClippingLeavesInFramePixelsUnchanged) {
  // The same line into a wide frame and a narrow one: the shared columns agree.
  FrameBuffer wide = make_frame(64, 32), narrow = make_frame(16, 32);
  draw_line_aa(whole_frame(wide), 0xC08040, false, 0.3f, 2.2f, 50.7f, 20.9f);
  draw_line_aa(whole_frame(narrow), 0xC08040, false, 0.3f, 2.2f, 50.7f, 20.9f);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(wide.at(x, y), narrow.at(x, y)) << x << "," << y;
  }
}

TEST(Lines, BandsDrawTheSamePixelsAsTheWholeFrame) {
  struct Segment {
    float x0, y0, x1, y1;
  };
  const Segment segments[] = {{1.5f, 0.2f, 30.2f, 47.9f},
                              {30.9f, 2.0f, 0.1f, 40.3f},
                              {-20, 10, 60, 13.5f},
                              {7.2f, 50, 7.9f, -3},
                              {0, 0, 31, 47},
                              {25.5f, 47.5f, 3.25f, 1.5f}};
  FrameBuffer whole = make_frame(32, 48), banded = make_frame(32, 48);
  auto draw = [&](const Canvas& c) {
    for (const Segment& s : segments) {
      raster_line_2d(c, 0x0000FF, s.x0, s.y0, s.x1, s.y1);
      blend_line_2d(c, 0x00FF00, kBlendScreen, 0.4f, s.x1, s.y0, s.x0, s.y1);
      draw_line_aa(c, 0xFF0000, true, s.x0 + 0.3f, s.y0, s.x1, s.y1 + 0.6f);
    }
  };
  draw(whole_frame(whole));
  for (int first = 0; first < 48; first += 7)
    draw(canvas_rows(whole_frame(banded), first, first + 7));
  EXPECT_EQ(whole.pixels, banded.pixels);
}

}  // namespace
}  // namespace kest::gfx
