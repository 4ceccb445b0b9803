/*
 * Tests the dial builders by reading the WidgetGeometry each one returns: how many strokes it has,
 * which are lit, and where needles, ticks and brackets end. The tests index strokes and fills by
 * position, so the order in which a builder appends its shapes is part of what they check.
 */
#include "gfx/widget_dials.hpp"

#include <gtest/gtest.h>

namespace kest::gfx {
namespace {

// The two colours differ, so a stroke equal to kOn is lit and any other stroke is not.
constexpr Rgb kOn = 0x00ff00, kOff = 0x101010;

TEST(WidgetDials, Gauge3dLightsRimSegmentsByValue) {
  struct Case {
    float value;
    int lit;
  } cases[] = {{0.5f, 24}, {1, 48}, {0, 0}, {2, 48}};
  for (const Case& c : cases) {
    WidgetGeometry g = build_gauge3d_widget(100, 100, 50, c.value, 1, 0, kOn, kOff);
    // There are 56 strokes whatever the value, and only the first 48 are counted as rim segments.
    ASSERT_EQ(g.strokes.size(), 56u);
    int lit = 0;
    for (int k = 0; k < 48; ++k) lit += g.strokes[static_cast<std::size_t>(k)].colour == kOn;
    EXPECT_EQ(lit, c.lit) << c.value;
  }
}

TEST(WidgetDials, CompassTicks) {
  WidgetGeometry g = build_compass_widget(0, 0, 300, 24, 100, kOn, kOff);
  bool ninety = false;
  // The first stroke (the frame) and the last (the marker) are skipped, so only the six ticks
  // remain.
  for (std::size_t i = 1; i + 1 < g.strokes.size(); ++i) {
    const WidgetShape& s = g.strokes[i];
    // Every tick is vertical, because both of its end points share an x.
    EXPECT_NEAR(s.points[0].x, s.points[1].x, 1e-4);
    if (s.colour == kOn) {
      // Only 90 is a major tick in view; 180 lies outside the strip.
      EXPECT_NEAR(s.points[0].x, 150.0f - 33.333f, 0.01f);
      ninety = true;
    }
  }
  EXPECT_TRUE(ninety);
  EXPECT_EQ(g.strokes.size(), 1u + 6u + 1u);  // frame, 60..135, marker
}

TEST(WidgetDials, GaugeNeedleStopsAtFull) {
  WidgetGeometry g = build_gauge_widget(0, 0, 50, 2, 1, 0xff0000, kOn, kOff);
  // Stroke 13 is the needle. At value 2 its tip is at 46 × 0.7071 ≈ 32.53 on both axes, which is
  // where a full dial puts it.
  const Contour& needle = g.strokes[13].points;
  EXPECT_NEAR(needle[1].x, 46 * 0.70710678f, 1e-3f);
  EXPECT_NEAR(needle[1].y, 46 * 0.70710678f, 1e-3f);
  WidgetGeometry zero = build_gauge_widget(0, 0, 50, 0, 1, 0xff0000, kOn, kOff);
  // At value zero, stroke 1 still has 61 points, and its last point shares its first point's x.
  ASSERT_EQ(zero.strokes[1].points.size(), 61u);
  EXPECT_FLOAT_EQ(zero.strokes[1].points[60].x, zero.strokes[1].points[0].x);
}

TEST(WidgetDials, TargetBracketsCloseIn) {
  WidgetGeometry open = build_target_frame(10, 10, 80, 80, 0, kOn, kOff);
  ASSERT_EQ(open.strokes.size(), 8u);
  // The open frame's first bracket starts at -4, 14 left of the box's x of 10. Locked, it starts
  // at 10, turns kOff, and a ninth stroke is added.
  EXPECT_FLOAT_EQ(open.strokes[0].points[0].x, -4.0f);
  WidgetGeometry locked = build_target_frame(10, 10, 80, 80, 1, kOn, kOff);
  ASSERT_EQ(locked.strokes.size(), 9u);
  EXPECT_EQ(locked.strokes[0].colour, kOff);
  EXPECT_FLOAT_EQ(locked.strokes[0].points[0].x, 10.0f);
}

TEST(WidgetDials, RadarShapeCounts) {
  WidgetGeometry flat = build_radar_widget(0, 0, 60, 0, kOn, 0xffffff, kOff);
  EXPECT_EQ(flat.strokes.size(), 6u);
  ASSERT_EQ(flat.fills.size(), 2u);
  EXPECT_EQ(flat.fills[0].points.size(), 13u);
  EXPECT_EQ(flat.fills[0].colour, 0x7f7f7fu);
  WidgetGeometry tilted = build_radar3d_widget(0, 0, 60, 0.9f, 0, kOn, kOff);
  ASSERT_EQ(tilted.strokes.size(), 4u);
  // The first tilted stroke has 41 points, and stroke 3 starts at x 0.
  EXPECT_EQ(tilted.strokes[0].points.size(), 41u);
  EXPECT_FLOAT_EQ(tilted.strokes[3].points[0].x, 0.0f);
}

}  // namespace
}  // namespace kest::gfx
