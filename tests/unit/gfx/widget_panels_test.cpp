#include "gfx/widget_panels.hpp"

#include <gtest/gtest.h>

namespace kest::gfx {
namespace {

constexpr Rgb kMain = 0x00d2ff, kBack = 0x0a1018, kTrack = 0x2c3e64;

TEST(WidgetPanels, PanelClampsTheChamferButNotTheTab) {
  WidgetGeometry g = build_panel_widget(0, 0, 200, 120, 100, kMain, kBack);
  ASSERT_EQ(g.fills.size(), 2u);
  ASSERT_EQ(g.strokes.size(), 2u);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].x, 60.0f);  // chamfer 60
  EXPECT_FLOAT_EQ(g.fills[0].points[2].y, 60.0f);
  const Contour& tab = g.fills[1].points;
  ASSERT_EQ(tab.size(), 5u);
  EXPECT_FLOAT_EQ(tab[0].x, 100.0f);
  EXPECT_FLOAT_EQ(tab[1].x, 80.0f);
  EXPECT_FLOAT_EQ(tab[2].x, 74.0f);
  EXPECT_FLOAT_EQ(tab[2].y, 16.0f);
  const Contour& header = g.strokes[1].points;
  EXPECT_FLOAT_EQ(header[0].x, 100.0f);
  EXPECT_FLOAT_EQ(header[1].x, 100.0f);
}

TEST(WidgetPanels, TooltipTailHangsBelow) {
  WidgetGeometry g = build_tooltip_widget(10, 10, 120, 10, kMain, kBack);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].x, 15.0f);  // chamfer 5
  const Contour& tail = g.strokes[1].points;
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_FLOAT_EQ(tail[0].x, 22.0f);
  EXPECT_FLOAT_EQ(tail[1].y, 28.0f);
  EXPECT_FLOAT_EQ(tail[2].x, 32.0f);
}

TEST(WidgetPanels, SlotGridSelection) {
  struct Case {
    std::optional<std::int32_t> selected;
    std::size_t fills;
  } cases[] = {{4, 1}, {6, 0}, {std::nullopt, 0}, {-1, 0}};
  for (const Case& c : cases) {
    WidgetGeometry g = build_slot_grid(0, 0, 3, 2, 36, c.selected, kMain, kTrack);
    EXPECT_EQ(g.fills.size(), c.fills);
    EXPECT_EQ(g.strokes.size(), 6u);
  }
  WidgetGeometry g = build_slot_grid(0, 0, 3, 2, 36, 4, kMain, kTrack);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].x, 40.0f);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].y, 40.0f);
  EXPECT_TRUE(build_slot_grid(0, 0, 0, 5, 36, 0, kMain, kTrack).strokes.empty());
}

TEST(WidgetPanels, VignetteAndScanlineCounts) {
  WidgetGeometry weak = build_vignette(0, 320, 200, 0xff5a5a);
  ASSERT_EQ(weak.strokes.size(), 1u);
  EXPECT_EQ(weak.strokes[0].colour, 0u);
  EXPECT_EQ(build_vignette(1, 320, 200, 0xff5a5a).strokes.size(), 11u);
  WidgetGeometry one = build_scanlines(0, 5, 100, 50, 0, kTrack);
  ASSERT_EQ(one.strokes.size(), 1u);
  EXPECT_FLOAT_EQ(one.strokes[0].points[0].y, 5.0f);
  EXPECT_EQ(build_scanlines(0, 0, 1, 1, 100000, kTrack).strokes.size(), 4096u);
}

TEST(WidgetPanels, OutlinesHaveEightSegments) {
  auto bevel = build_bevel_frame(0, 0, 100, 50, 10);
  ASSERT_EQ(bevel.size(), 8u);
  EXPECT_FLOAT_EQ(bevel[0][0].x, 10.0f);
  EXPECT_FLOAT_EQ(bevel[0][1].x, 90.0f);
  auto frame = build_frame_widget(0, 0, 100, 20, 14);
  ASSERT_EQ(frame.size(), 8u);
  EXPECT_FLOAT_EQ(frame[1][1].y, 10.0f);  // the leg is held to half the height
  for (const auto& s : build_frame_widget(5, 6, 0, 0, 14)) {
    EXPECT_FLOAT_EQ(s[0].x, 5.0f);
    EXPECT_FLOAT_EQ(s[1].y, 6.0f);
  }
}

}  // namespace
}  // namespace kest::gfx
