/*
 * Tests the drawing side of widget_geometry. draw_widget_geometry paints fills first and then
 * strokes, in vector order, and draw_widget_hairline draws one anti-aliased line, either replacing
 * pixels or adding to them. Every pixel that is drawn carries kMarkBit on top of its colour. The
 * file also checks drop_widget_geometry, clamp_widget_count and magnitude_u64 on edge inputs.
 */
#include "gfx/widget_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kest::gfx {
namespace {

constexpr Rgb kWhite = 0xffffff;

// The checks of untouched pixels expect 0, so they rely on resize leaving every pixel at 0.
FrameBuffer black_frame(int w, int h) {
  FrameBuffer f;
  f.resize(w, h);
  return f;
}

// Pixels are stored row by row at index y × width + x. The size_t casts keep the product from
// overflowing int.
std::uint32_t at(const FrameBuffer& f, int x, int y) {
  return f.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                  static_cast<std::size_t>(x)];
}

TEST(WidgetGeometry, FillThenStrokeInOrderWithMark) {
  FrameBuffer f = black_frame(20, 20);
  WidgetGeometry g;
  g.fills.push_back({0x102030, {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}}});
  g.fills.push_back({0x00ff00, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}});
  g.strokes.push_back({kWhite, {{0.0f, 15.0f}, {19.0f, 15.0f}}});
  draw_widget_geometry(whole_frame(f), g, false);
  // (8, 8) lies only in the first square.
  EXPECT_EQ(at(f, 8, 8), 0x102030u | kMarkBit);
  EXPECT_EQ(at(f, 5, 5), 0x00ff00u | kMarkBit);  // the later fill covers the earlier
  // (15, 8) lies outside both fills and off the stroke's row 15.
  EXPECT_EQ(at(f, 15, 8), 0u);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(at(f, x, 15), kWhite | kMarkBit) << x;
  // The horizontal stroke covers row 15 only, so row 16 stays black.
  EXPECT_EQ(at(f, 5, 16), 0u);
}

TEST(WidgetGeometry, HairlineSplitsCoverageBetweenRows) {
  FrameBuffer f = black_frame(10, 10);
  // From (0, 2) to (8, 6): gradient 0.5, so column 1 lies at minor 2.5.
  draw_widget_hairline(whole_frame(f), kWhite, false, {0, 2}, {8, 6});
  EXPECT_EQ(at(f, 0, 2), kWhite | kMarkBit);
  EXPECT_EQ(at(f, 8, 6), kWhite | kMarkBit);
  // Column 1 sits at minor 2.5, so its coverage splits evenly: 0x7f per channel on both row 2 and
  // row 3.
  EXPECT_EQ(at(f, 1, 2), 0x7f7f7fu | kMarkBit);
  EXPECT_EQ(at(f, 1, 3), 0x7f7f7fu | kMarkBit);
  // Column 2 sits exactly on minor 3.0, so row 3 gets full coverage.
  EXPECT_EQ(at(f, 2, 3), kWhite | kMarkBit);
}

TEST(WidgetGeometry, StrokesSkipNonFiniteAndShortShapes) {
  FrameBuffer f = black_frame(8, 8);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  WidgetGeometry g;
  g.strokes.push_back({kWhite, {{1, 1}}});
  g.strokes.push_back({kWhite, {{nan, 1}, {5, 5}}});
  g.strokes.push_back({kWhite, {{1, 1}, {inf, 5}}});
  draw_widget_geometry(whole_frame(f), g, false);
  // Nothing is drawn: one shape has a single point, one starts at NaN, and one ends at infinity.
  for (std::uint32_t p : f.pixels) EXPECT_EQ(p, 0u);
  // Far end points: only the frame's own columns are walked, and they are drawn.
  draw_widget_hairline(whole_frame(f), kWhite, false, {-3e9f, 3}, {3e9f, 3});
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(f, x, 3), kWhite | kMarkBit) << x;
  // The row above the line stays untouched.
  EXPECT_EQ(at(f, 4, 2), 0u);
}

TEST(WidgetGeometry, AdditiveStrokeSaturates) {
  FrameBuffer f = black_frame(4, 4);
  fill_frame(f, 0x808080);
  draw_widget_hairline(whole_frame(f), 0xa01000, true, {0, 1}, {3, 1});
  // Each channel is added and capped at 0xff. Red is 0x80 + 0xa0 = 0x120, capped to 0xff; green is
  // 0x80 + 0x10 = 0x90; blue stays 0x80.
  EXPECT_EQ(at(f, 2, 1), 0xff9080u | kMarkBit);
}

TEST(WidgetGeometry, DropEmptiesEverything) {
  WidgetGeometry g;
  g.fills.push_back({1, {{0, 0}, {1, 1}}});
  g.strokes.push_back({1, {{0, 0}, {1, 1}}});
  drop_widget_geometry(g);
  EXPECT_TRUE(g.fills.empty());
  EXPECT_TRUE(g.strokes.empty());
}

TEST(WidgetGeometry, CountsAndMagnitudes) {
  struct Case {
    double in;
    std::int64_t out;
  } cases[] = {{-1, 0}, {0, 0}, {3.9, 3}, {4096, 4096}, {1e18, 4096}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(clamp_widget_count(c.in), c.out) << c.in;
  EXPECT_EQ(magnitude_u64(-42), 42u);
  // The magnitude of the minimum, 2^63, fits only in the unsigned result.
  EXPECT_EQ(magnitude_u64(std::numeric_limits<std::int64_t>::min()), 9223372036854775808u);
  EXPECT_EQ(magnitude_u64(std::numeric_limits<std::int64_t>::max()), 9223372036854775807u);
}

}  // namespace
}  // namespace kest::gfx
