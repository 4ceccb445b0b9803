// Immediate triangles, discs, circles and arcs, and the segment counts the
// circle and arc builtins derive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/shapes2d.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

using Pixels = std::set<std::pair<int, int>>;
using testing::make_frame;
using testing::touched;

// Pixel centres sit at +0.5. The legs lie on x = 1.5 and y = 1.5 and the hypotenuse on x + y = 14,
// so row 1 covers 12 pixels, each row below covers one fewer, and the total is 78.
TEST(FillTriangle2d, EitherWindingCoversTheSamePixelsEdgesIncluded) {
  FrameBuffer a = make_frame(16, 16), b = make_frame(16, 16);
  fill_triangle_2d(whole_frame(a), 0x00FF00, 1.5f, 1.5f, 12.5f, 1.5f, 1.5f, 12.5f);
  fill_triangle_2d(whole_frame(b), 0x00FF00, 1.5f, 12.5f, 12.5f, 1.5f, 1.5f, 1.5f);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.at(1, 1), 0x00FF00u);   // centre exactly on two edges
  EXPECT_EQ(a.at(12, 1), 0x00FF00u);  // centre on the corner
  EXPECT_EQ(a.at(7, 6), 0x00FF00u);   // centre (7.5, 6.5) on the hypotenuse
  // The centre (8.5, 6.5) sums to 15 and so lies just beyond the hypotenuse x + y = 14.
  EXPECT_EQ(a.at(8, 6), 0u);
  EXPECT_EQ(touched(a).size(), 78u);  // 12 + 11 + ... + 1
}

TEST(FillTriangle2d, ThreeEqualVerticesFillTheirPixel) {
  FrameBuffer f = make_frame(4, 4);
  // A zero-area triangle whose vertices all coincide still fills the pixel containing them.
  fill_triangle_2d(whole_frame(f), 0x123456, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(touched(f), (Pixels{{0, 0}}));
}

TEST(FillTriangle2d, NonFiniteOrHugeCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FrameBuffer f = make_frame(8, 8);
  // A NaN coordinate makes the whole triangle draw nothing.
  fill_triangle_2d(whole_frame(f), 0xFFFFFF, nan, 0, 5, 5, 0, 5);
  EXPECT_TRUE(touched(f).empty());
  // After both huge triangles, at ±3e38 and ±1e9, pixel (4,4) must be filled, so extreme but
  // finite coordinates still rasterise.
  fill_triangle_2d(whole_frame(f), 0xFFFFFF, -3e38f, -3e38f, 3e38f, -3e38f, 0, 3e38f);
  fill_triangle_2d(whole_frame(f), 0xFFFFFF, -1e9f, -1e9f, 1e9f, -1e9f, 0, 1e9f);
  EXPECT_EQ(f.at(4, 4), 0xFFFFFFu);
}

TEST(FillDisc, RadiusOneIsAPlus) {
  FrameBuffer f = make_frame(20, 20);
  // Radius 0 draws nothing, while radius 1 covers the centre and its four direct neighbours.
  fill_disc(whole_frame(f), 10, 10, 0, 0xFFFFFF, false);
  EXPECT_TRUE(touched(f).empty());
  fill_disc(whole_frame(f), 10, 10, 1, 0xFFFFFF, false);
  EXPECT_EQ(touched(f), (Pixels{{10, 9}, {9, 10}, {10, 10}, {11, 10}, {10, 11}}));
}

TEST(FillDisc, AdditiveSaturatesWithoutMark) {
  // Additive blending works per channel with saturation: 0xF0 + 0x20 clamps to 0xFF and 0x10 +
  // 0x20 gives 0x30. The result also drops the top byte 0x01, giving 0xFF3030, while pixel (0,0),
  // outside the disc, keeps all four bytes.
  FrameBuffer f = make_frame(5, 5, 0x01F01010);
  fill_disc(whole_frame(f), 2, 2, 1, 0x202020, true);
  EXPECT_EQ(f.at(2, 2), 0xFF3030u);
  EXPECT_EQ(f.at(0, 0), 0x01F01010u);
}

TEST(RasterCircleOutline, QuarterAtTheOriginAndRadiusCap) {
  FrameBuffer f = make_frame(32, 32);
  // Centred at the origin, only the quadrant with x and y both at least 0 falls inside the frame.
  // Every drawn pixel must lie within 0.75 of radius 10.
  raster_circle_outline(whole_frame(f), 0, 0, 10, 0xFFFFFF, false);
  for (auto [x, y] : touched(f)) {
    int d2 = x * x + y * y;
    EXPECT_NEAR(std::sqrt(static_cast<double>(d2)), 10.0, 0.75);
  }
  EXPECT_EQ(f.at(10, 0), 0xFFFFFFu);
  EXPECT_EQ(f.at(0, 10), 0xFFFFFFu);
  // A radius of 50000 draws the circle of radius 20000.
  FrameBuffer g = make_frame(8, 8);
  // With the radius capped at 20000, the rightmost point is at -19997 + 20000 = 3, on row 4.
  raster_circle_outline(whole_frame(g), -20000 + 3, 4, 50000, 0xFFFFFF, false);
  EXPECT_EQ(g.at(3, 4), 0xFFFFFFu);
}

TEST(RasterCircleOutline, AdditiveAddsSharedPointsTwice) {
  FrameBuffer f = make_frame(16, 16);
  raster_circle_outline(whole_frame(f), 8, 8, 5, 0x101010, true);
  // On an additive outline, the point with x = 0 is plotted twice, so 0x101010 accumulates to
  // 0x202020.
  EXPECT_EQ(f.at(8, 13), 0x202020u);  // x = 0: (cx + 0, cy + y) twice
}

TEST(SegmentCounts, CirclesAndArcs) {
  // Radius 10 gives 40 segments, radius 200 is capped at 512, and radii of 1 or below (including
  // negatives) get 24.
  EXPECT_EQ(circle_segments(10), 40u);
  EXPECT_EQ(circle_segments(1), 24u);
  EXPECT_EQ(circle_segments(-7), 24u);
  EXPECT_EQ(circle_segments(200), 512u);
  // These cases match the ceiling of angle × radius, clamped to 8..1024. A half turn at radius 50
  // is about 157.08, so 158. A quarter turn at radius 1 is 1.57, raised to 8. A full turn at
  // radius 10 gives 63, and at radius 500 it is capped at 1024. A NaN radius gives 8. An explicit
  // count is clamped: 5e9 becomes 4294967295 and -3 becomes 0.
  EXPECT_EQ(arc_segments(0, 3.14159f, 50, std::nullopt), 158u);
  EXPECT_EQ(arc_segments(0, 1.5707964f, 1, std::nullopt), 8u);
  EXPECT_EQ(arc_segments(0, 6.2831855f, 500, std::nullopt), 1024u);
  EXPECT_EQ(arc_segments(0, 6.2831855f, 10, std::nullopt), 63u);
  EXPECT_EQ(arc_segments(0, 6.2831855f, std::numeric_limits<float>::quiet_NaN(), std::nullopt), 8u);
  EXPECT_EQ(arc_segments(0, 1, 1, 5e9), 4294967295u);
  EXPECT_EQ(arc_segments(0, 1, 1, -3), 0u);
}

TEST(RasterArcPolyline, ZeroSegmentsDrawOneChord) {
  FrameBuffer f = make_frame(40, 40);
  // With zero segments, one chord joins angle 0 at (30,20) to angle π at (10,20). That chord spans
  // 21 pixels on row 20, or row 19 where the endpoint rounds that way.
  raster_arc_polyline(whole_frame(f), 0xFFFFFF, false, 20, 20, 10, 0, 3.1415927f, false, 0);
  auto px = touched(f);
  ASSERT_FALSE(px.empty());
  for (auto [x, y] : px) EXPECT_TRUE(y == 20 || y == 19) << x;
  EXPECT_EQ(px.size(), 21u);
}

TEST(RasterArcPolyline, HugeSegmentCountsAreCapped) {
  FrameBuffer f = make_frame(64, 64);
  // Even with the largest possible segment count, the arc still reaches its angle-0 point at (32 +
  // 20, 32).
  raster_arc_polyline(whole_frame(f), 0xFFFFFF, true, 32, 32, 20, 0, 6.2831855f, false,
                      4294967295u);
  EXPECT_NE(f.at(52, 32), 0u);
}

TEST(RasterArcPolyline, AdditiveJointsAreAddedTwice) {
  FrameBuffer f = make_frame(40, 40);
  // Two segments split the half turn at π/2, so the joint pixel receives 0x101010 twice: once as
  // the end of one segment and once as the start of the next.
  raster_arc_polyline(whole_frame(f), 0x101010, false, 20, 20, 10, 0, 3.1415927f, true, 2);
  // Point 1 of two segments: (20, 30), the end of one and the start of the next.
  EXPECT_EQ(f.at(20, 30), 0x01202020u);
}

}  // namespace
}  // namespace kest::gfx
