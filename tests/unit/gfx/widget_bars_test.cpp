/*
 * Checks the widget builders by inspecting the fill and stroke shapes they return, and checks
 * clipping by rasterising those shapes with draw_widget_geometry. A counter's fills come in groups
 * of seven per digit, with lit segments in kOn, and shown_digits reads them back as text. For
 * builders that take a WidgetView, building only for the frame must give the same pixels as
 * building everything, while producing no more shapes than a stated bound.
 */
#include "gfx/widget_bars.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kest::gfx {
namespace {

// The two colours differ, so a segment's state can be read from its colour alone; shown_digits
// depends on this.
constexpr Rgb kOn = 0x00ff00, kOff = 0x101010;
// A view that skips nothing, used as the reference that clipped geometry is compared against.
const WidgetView kAll = WidgetView::everything();

// The digits a counter shows, read back from its segment masks.
std::string shown_digits(const WidgetGeometry& g) {
  // Entry k is the mask expected for digit k; a mask found in no entry reads back as '?'.
  static const std::uint8_t masks[10] = {0x7E, 0x30, 0x6D, 0x79, 0x33,
                                         0x5B, 0x5F, 0x70, 0x7F, 0x7B};
  std::string out;
  // Steps through whole groups of seven fills, one per digit; a trailing partial group is ignored.
  for (std::size_t d = 0; d + 7 <= g.fills.size(); d += 7) {
    std::uint8_t mask = 0;
    for (int s = 0; s < 7; ++s) {
      // Segment s of a digit sets bit 0x40 >> s, so the first fill of a group is the highest of
      // the seven bits.
      if (g.fills[d + static_cast<std::size_t>(s)].colour == kOn) mask |= 0x40 >> s;
    }
    char c = '?';
    for (int k = 0; k < 10; ++k) {
      if (masks[k] == mask) c = static_cast<char>('0' + k);
    }
    out += c;
  }
  return out;
}

// The counter shows the low places of |value|, zero padded: -42 in 4 digits gives 0042. The int64
// minimum has a magnitude that fits in no int64, yet all 19 of its places appear. Zero digits
// builds no fills.
TEST(WidgetBars, CounterShowsTheLowPlacesOfTheMagnitude) {
  struct Case {
    std::int64_t value, digits;
    const char* shown;
  } cases[] = {
      {-42, 4, "0042"},
      {123456, 4, "3456"},
      {0, 3, "000"},
      {std::numeric_limits<std::int64_t>::min(), 5, "75808"},
      {std::numeric_limits<std::int64_t>::min(), 22, "0009223372036854775808"},
      {7, 0, ""},
  };
  for (const Case& c : cases) {
    WidgetGeometry g =
        build_seven_segment_counter(0, 0, 14, 24, c.value, c.digits, kOn, kOff, kAll);
    EXPECT_EQ(shown_digits(g), c.shown) << c.value;
    EXPECT_TRUE(g.strokes.empty());
  }
}

// The top segment is a closed 5-point contour whose last point repeats its first. For a cell 10
// wide and 20 tall it is 1.2 thick, spanning y = 20 to 21.2.
TEST(WidgetBars, CounterSegmentRectangles) {
  WidgetGeometry g = build_seven_segment_counter(10, 20, 10, 20, 8, 2, kOn, kOff, kAll);
  ASSERT_EQ(g.fills.size(), 14u);
  // Second cell starts at 10 + 13.5; its top segment runs from X + t to X + dw - t.
  const Contour& top = g.fills[7].points;
  ASSERT_EQ(top.size(), 5u);
  EXPECT_FLOAT_EQ(top[0].x, 23.5f + 1.2f);
  EXPECT_FLOAT_EQ(top[0].y, 20.0f);
  EXPECT_FLOAT_EQ(top[2].x, 23.5f + 10.0f - 1.2f);
  EXPECT_FLOAT_EQ(top[2].y, 21.2f);
  EXPECT_EQ(top[4].x, top[0].x);
}

TEST(WidgetBars, SegmentBarLightsTheNearestCount) {
  // Returns the number of lit segments (fills) and the total number of shapes, since unlit
  // segments come back as strokes.
  auto lit = [](float value, std::int64_t segments) {
    WidgetGeometry g = build_segment_bar(0, 0, 160, 16, value, 1, segments, kOn, kOff, kAll);
    return std::pair{g.fills.size(), g.fills.size() + g.strokes.size()};
  };
  // 0.25 of 10 segments lights 3 and leaves 7 unlit. With 0 segments one shape is still built. A
  // value of 2 clamps to all 4 segments lit, and a million segments stop at 4096.
  EXPECT_EQ(lit(0.25f, 10), (std::pair<std::size_t, std::size_t>{3, 10}));
  EXPECT_EQ(lit(0.0f, 0), (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(lit(2.0f, 4), (std::pair<std::size_t, std::size_t>{4, 4}));
  EXPECT_EQ(lit(1.0f, 1'000'000), (std::pair<std::size_t, std::size_t>{4096, 4096}));
}

// Rasterises onto a fresh w × h frame, so two geometries can be compared pixel for pixel.
std::vector<std::uint32_t> drawn(const WidgetGeometry& g, int w, int h) {
  FrameBuffer f;
  f.resize(w, h);
  draw_widget_geometry(whole_frame(f), g, false);
  return f.pixels;
}

// Cells off the frame are left out; what is drawn stays the same.
TEST(WidgetBars, SegmentsAndDigitsOffTheFrameAreSkippedPixelForPixel) {
  // The count of 1e12 checks that a huge segment count over a very wide bar still builds only the
  // few shapes that reach the 64-pixel frame.
  constexpr int kW = 64, kH = 40;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr std::int64_t kHuge = 1'000'000'000'000;
  struct Case {
    float x, y, w, h;
    std::int64_t count;
    std::size_t most;  // shapes built at most for the frame
  } cases[] = {
      {0, 0, 160, 16, 10, 10},        {-30.3f, 5.5f, 100, 12, 7, 7},
      {-1e5f, 2, 2e5f, 30, kHuge, 4}, {50, -20, 40, 21.5f, 5, 5},
      {10, 60, 40, 10, 5, 0},         {62.5f, 1, -80, 9, 9, 9},
      {kNaN, 3, 50, 9, 5, 0},         {-4e9f, 0, 8e9f, 30, kHuge, 3},
      {-22.6f, 2, 22, 9, 2, 1},  // the second segment's right edge shades column 0
  };
  const WidgetView frame = WidgetView::frame(kW, kH);
  for (const Case& c : cases) {
    auto bar = [&](WidgetView v) {
      return build_segment_bar(c.x, c.y, c.w, c.h, 0.5f, 1, c.count, kOn, kOff, v);
    };
    const WidgetGeometry clipped = bar(frame);
    EXPECT_EQ(drawn(clipped, kW, kH), drawn(bar(kAll), kW, kH)) << c.x << " " << c.w;
    EXPECT_LE(clipped.fills.size() + clipped.strokes.size(), c.most) << c.x << " " << c.w;
    // A counter whose digit cells are a tenth of the bar's width.
    auto counter = [&](WidgetView v) {
      return build_seven_segment_counter(c.x, c.y, c.w / 10, c.h, 90817, c.count, kOn, kOff, v);
    };
    EXPECT_EQ(drawn(counter(frame), kW, kH), drawn(counter(kAll), kW, kH)) << c.x << " " << c.w;
  }
  // With 14-wide cells, no more than four digits' cells (28 fills) touch the 64-wide frame, even
  // when the digit count is huge.
  EXPECT_LE(build_seven_segment_counter(0, 0, 14, 24, 5, kHuge, kOn, kOff, frame).fills.size(),
            4u * 7u);
}

// A value of 2 clamps to full, leaving a right edge of 160 - 1 = 159. A value of 0.002 builds no
// fill at all. Half of a 102-wide progress bar ends at 51.
TEST(WidgetBars, BarsClampTheirFraction) {
  WidgetGeometry full = build_bar_widget(0, 0, 160, 16, 2, 1, kOn, kOff);
  ASSERT_EQ(full.fills.size(), 1u);
  EXPECT_FLOAT_EQ(full.fills[0].points[1].x, 159.0f);
  EXPECT_TRUE(build_bar_widget(0, 0, 160, 16, 0.002f, 1, kOn, kOff).fills.empty());
  WidgetGeometry progress = build_progress_widget(0, 0, 102, 12, 0.5f, kOn, kOff);
  ASSERT_EQ(progress.fills.size(), 1u);
  EXPECT_FLOAT_EQ(progress.fills[0].points[1].x, 51.0f);
}

TEST(WidgetBars, HealthAndBatteryColours) {
  // At 0.2 health the fill lies 80 % of the way from 0x00ff00 to 0xff0000: red 255 × 0.8 = 204
  // (0xcc) and green 255 × 0.2 = 51 (0x33).
  WidgetGeometry low = build_health_bar(0, 0, 180, 16, 0.2f, 1, 0, 0x00ff00, 0xff0000, kOff);
  ASSERT_EQ(low.fills.size(), 1u);
  EXPECT_EQ(low.fills[0].colour, 0xcc3300u);  // 80 % toward the alert colour
  EXPECT_EQ(low.strokes.size(), 10u);         // outline and nine ticks
  EXPECT_TRUE(build_health_bar(0, 0, 180, 16, 0, 1, 0, kOn, 0xff0000, kOff).fills.empty());
  // Below 0.25 the battery's fill takes the alert colour, and at exactly 0.25 it keeps the normal
  // one.
  EXPECT_EQ(build_battery_widget(0, 0, 50, 22, 0.2f, 1, kOn, kOff, 0xff0000).fills[1].colour,
            0xff0000u);
  EXPECT_EQ(build_battery_widget(0, 0, 50, 22, 0.25f, 1, kOn, kOff, 0xff0000).fills[1].colour, kOn);
}

TEST(WidgetBars, MetersAndSparklines) {
  // With levels {0, 1}, the second bar fills to the top (y = 0) in the peak colour starting at x =
  // 22, while the first bar has zero height.
  WidgetGeometry vu = build_vu_meter(0, 0, 42, 60, {0, 1}, 0x000000, 0xff0000);
  ASSERT_EQ(vu.fills.size(), 2u);
  EXPECT_EQ(vu.fills[1].colour, 0xff0000u);
  EXPECT_FLOAT_EQ(vu.fills[1].points[0].x, 22.0f);
  EXPECT_FLOAT_EQ(vu.fills[1].points[0].y, 0.0f);
  EXPECT_FLOAT_EQ(vu.fills[0].points[0].y, vu.fills[0].points[2].y);  // empty bar
  // A single sample draws no line. Two equal samples draw a flat stroke along the bottom edge (y =
  // 40), and 5000 samples stop at 4096 points.
  EXPECT_TRUE(build_sparkline(0, 0, 160, 40, {3}, kOn).strokes.empty());
  WidgetGeometry flat = build_sparkline(0, 0, 160, 40, {5, 5}, kOn);
  ASSERT_EQ(flat.strokes.size(), 1u);
  EXPECT_FLOAT_EQ(flat.strokes[0].points[0].y, 40.0f);
  EXPECT_FLOAT_EQ(flat.strokes[0].points[1].y, 40.0f);
  EXPECT_EQ(build_sparkline(0, 0, 1, 1, std::vector<float>(5000, 1), kOn).strokes[0].points.size(),
            4096u);
}

}  // namespace
}  // namespace kest::gfx
