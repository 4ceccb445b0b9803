/*
 * Tests the panel, tooltip, slot-grid, scanline, vignette and outline builders. The key tests
 * build the same geometry twice, once culled to a frame-sized WidgetView and once with
 * WidgetView::everything(). They draw both through draw_widget_geometry and require identical
 * pixels, so culling must never change what reaches the frame. Other tests pin counts and
 * coordinates for chamfers, tabs, tails, selections and the largest grids.
 */
#include "gfx/widget_panels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kest::gfx {
namespace {

constexpr Rgb kMain = 0x00d2ff, kBack = 0x0a1018, kTrack = 0x2c3e64;
// A 320 × 200 frame view, used where culling is not what the test is about.
const WidgetView kView = WidgetView::frame(320, 200);

TEST(WidgetPanels, PanelClampsTheChamferButNotTheTab) {
  // The chamfer asked for is 100 but comes out as 60, half of the 120 height. The tab is not held
  // back this way.
  WidgetGeometry g = build_panel_widget(0, 0, 200, 120, 100, kMain, kBack);
  ASSERT_EQ(g.fills.size(), 2u);
  ASSERT_EQ(g.strokes.size(), 2u);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].x, 60.0f);  // chamfer 60
  EXPECT_FLOAT_EQ(g.fills[0].points[2].y, 60.0f);
  const Contour& tab = g.fills[1].points;
  ASSERT_EQ(tab.size(), 5u);
  // The tab runs from x 100 to 80 and then to 74 at y 16.
  EXPECT_FLOAT_EQ(tab[0].x, 100.0f);
  EXPECT_FLOAT_EQ(tab[1].x, 80.0f);
  EXPECT_FLOAT_EQ(tab[2].x, 74.0f);
  EXPECT_FLOAT_EQ(tab[2].y, 16.0f);
  const Contour& header = g.strokes[1].points;
  // The header stroke is vertical, at x 100.
  EXPECT_FLOAT_EQ(header[0].x, 100.0f);
  EXPECT_FLOAT_EQ(header[1].x, 100.0f);
}

TEST(WidgetPanels, TooltipTailHangsBelow) {
  // A height of 10 gives a chamfer of 5, so the first fill point is at 10 + 5 = 15.
  WidgetGeometry g = build_tooltip_widget(10, 10, 120, 10, kMain, kBack);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].x, 15.0f);  // chamfer 5
  const Contour& tail = g.strokes[1].points;
  ASSERT_EQ(tail.size(), 3u);
  // The tail runs from x 22 to 32, and its middle point reaches y 28, below the box's bottom edge
  // at y 20.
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
    WidgetGeometry g = build_slot_grid(0, 0, 3, 2, 36, c.selected, kMain, kTrack, kView);
    EXPECT_EQ(g.fills.size(), c.fills);
    EXPECT_EQ(g.strokes.size(), 6u);
  }
  WidgetGeometry g = build_slot_grid(0, 0, 3, 2, 36, 4, kMain, kTrack, kView);
  // Slot 4 is column 1, row 1 of the three-column grid, and its fill starts at (40, 40), so slots
  // repeat every 40.
  EXPECT_FLOAT_EQ(g.fills[0].points[0].x, 40.0f);
  EXPECT_FLOAT_EQ(g.fills[0].points[0].y, 40.0f);
  // A grid with zero columns builds no strokes.
  EXPECT_TRUE(build_slot_grid(0, 0, 0, 5, 36, 0, kMain, kTrack, kView).strokes.empty());
}

// Draws g into a fresh black w × h frame and returns its pixels so that two drawings can be
// compared.
std::vector<std::uint32_t> drawn(const WidgetGeometry& g, int w, int h) {
  FrameBuffer f;
  f.resize(w, h);
  draw_widget_geometry(whole_frame(f), g, false);
  return f.pixels;
}

TEST(WidgetPanels, SlotGridOffTheFrameIsSkippedPixelForPixel) {
  constexpr int kW = 64, kH = 48;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, y;
    std::int64_t cols, rows;
    float size;
    std::int32_t selected;
  } cases[] = {
      {0, 0, 4, 1, 36, -1},
      {-100.5f, -37.25f, 30, 20, 9, 95},
      {60.6f, 44.2f, 9, 9, 5, 0},
      {-20, 10, 200, 3, 1, 203},
      {65.9f, 0, 5, 5, 3, 1},
      {-7.4f, -6.6f, 3, 3, 3, 0},
      {40, 30, 30, 30, -7, 31},
      {10, 10, 50, 50, -4, 2499},
      {200, 150, 60, 60, -9, 0},
      {3, 3, 40, 40, 0.25f, 41},
      {kNaN, 3, 5, 5, 4, 0},
      {3, 3, 5, 5, kNaN, 0},
      {-kInf, 3, 5, 5, 4, 0},
      {3, 3, 5, 5, kInf, 0},
      {2e9f, -2e9f, 30, 30, 1e8f, 400},
  };
  // The cases cover off-frame and fractional positions, negative, tiny, NaN and infinite values,
  // huge offsets, and selections past the end.
  for (const Case& c : cases) {
    auto grid = [&](WidgetView view) {
      return build_slot_grid(c.x, c.y, c.cols, c.rows, c.size, c.selected, kMain, kTrack, view);
    };
    // The culled and unculled builds must give identical pixels.
    EXPECT_EQ(drawn(grid(WidgetView::frame(kW, kH)), kW, kH),
              drawn(grid(WidgetView::everything()), kW, kH))
        << c.x << " " << c.y << " " << c.size;
  }
}

TEST(WidgetPanels, SlotGridBuildsOnlyWhatReachesTheView) {
  constexpr std::int64_t kHuge = 1'000'000'000'000;
  // The largest grid: 4,096 x 4,096 slots, of which a 10 x 8 block (with the
  // partly covered ones at the edges) touches a 400 x 300 frame.
  EXPECT_EQ(build_slot_grid(0, 0, kHuge, kHuge, 36, 0, kMain, kTrack, WidgetView::frame(400, 300))
                .strokes.size(),
            11u * 8u);
  // Moved to -80, the selected slot 0 spans -80 to -44, wholly outside the view, so its fill is
  // left out.
  EXPECT_EQ(
      build_slot_grid(-80, -80, kHuge, kHuge, 36, 0, kMain, kTrack, WidgetView::frame(400, 300))
          .fills.size(),
      0u);
  // A zero-sized view builds nothing, even for the largest grid.
  EXPECT_TRUE(build_slot_grid(0, 0, kHuge, kHuge, 36, 0, kMain, kTrack, WidgetView::frame(0, 0))
                  .strokes.empty());
}

TEST(WidgetPanels, ScanlinesOffTheFrameAreSkippedPixelForPixel) {
  constexpr int kW = 64, kH = 48;
  struct Case {
    float x, y, w, h;
    std::int64_t lines;
    std::size_t most;
  } cases[] = {
      {0, 0, 200, 120, 24, 10},
      {-10, -30.5f, 50, 200, 4096, 1100},
      {70, 0, 10, 40, 8, 0},
      {-1e6f, 0.5f, 2e6f, 47, 5, 5},
      {5, 47.2f, 30, -60, 9, 8},
      {0, -0.6f, 30, -10, 3, 1},  // shades row 0 {-3e9f, 2e9f, 1e9f, -4e9f, 4096, 1},
  };
  // `most` bounds how many strokes survive culling. For example, the case at x 70 lies right of
  // the 64-wide frame and must keep none.
  for (const Case& c : cases) {
    auto lines = [&](WidgetView v) {
      return build_scanlines(c.x, c.y, c.w, c.h, c.lines, kTrack, v);
    };
    const WidgetGeometry clipped = lines(WidgetView::frame(kW, kH));
    EXPECT_EQ(drawn(clipped, kW, kH), drawn(lines(WidgetView::everything()), kW, kH)) << c.y;
    EXPECT_LE(clipped.strokes.size(), c.most) << c.y;
  }
}

TEST(WidgetPanels, VignetteAndScanlineCounts) {
  // Strength 0 gives a single stroke coloured 0, while strength 1 gives 11.
  WidgetGeometry weak = build_vignette(0, 320, 200, 0xff5a5a);
  ASSERT_EQ(weak.strokes.size(), 1u);
  EXPECT_EQ(weak.strokes[0].colour, 0u);
  EXPECT_EQ(build_vignette(1, 320, 200, 0xff5a5a).strokes.size(), 11u);
  // Asking for zero lines still yields one line, at the top y of 5.
  WidgetGeometry one = build_scanlines(0, 5, 100, 50, 0, kTrack, kView);
  ASSERT_EQ(one.strokes.size(), 1u);
  EXPECT_FLOAT_EQ(one.strokes[0].points[0].y, 5.0f);
  // A request for 100000 lines is capped at 4096.
  EXPECT_EQ(build_scanlines(0, 0, 1, 1, 100000, kTrack, kView).strokes.size(), 4096u);
}

TEST(WidgetPanels, OutlinesHaveEightSegments) {
  auto bevel = build_bevel_frame(0, 0, 100, 50, 10);
  ASSERT_EQ(bevel.size(), 8u);
  // The bevel's first segment runs from 10 to 90, inset by the 10 bevel at both ends.
  EXPECT_FLOAT_EQ(bevel[0][0].x, 10.0f);
  EXPECT_FLOAT_EQ(bevel[0][1].x, 90.0f);
  auto frame = build_frame_widget(0, 0, 100, 20, 14);
  ASSERT_EQ(frame.size(), 8u);
  EXPECT_FLOAT_EQ(frame[1][1].y, 10.0f);  // the leg is held to half the height
  // With zero width and height, every segment starts at x 5 and ends at y 6.
  for (const auto& s : build_frame_widget(5, 6, 0, 0, 14)) {
    EXPECT_FLOAT_EQ(s[0].x, 5.0f);
    EXPECT_FLOAT_EQ(s[1].y, 6.0f);
  }
}

}  // namespace
}  // namespace kest::gfx
