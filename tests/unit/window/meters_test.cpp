// The frame meters: their switches and the exact report lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/meters.hpp"

namespace kest::window {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The fps meter is off when unset, empty or exactly 0, and on for other text such as 00. The phase
// meter is on whenever the variable is set, even to empty or 0.
TEST(MetersTest, Switches) {
  EXPECT_FALSE(fps_meter_on(nullptr));
  EXPECT_FALSE(fps_meter_on(""));
  EXPECT_FALSE(fps_meter_on("0"));
  EXPECT_FALSE(fps_meter_on("\xFF"));
  EXPECT_TRUE(fps_meter_on("1"));
  EXPECT_TRUE(fps_meter_on("00"));
  EXPECT_TRUE(fps_meter_on("yes"));

  EXPECT_FALSE(phase_meter_on(nullptr));
  EXPECT_TRUE(phase_meter_on(""));
  EXPECT_TRUE(phase_meter_on("0"));
}

// Ticks come 20 ms apart. The first tick only starts the clock, so 120 intervals end at present
// 121, giving 1 / 0.02 = 50 fps; the next line comes at 241.
TEST(MetersTest, FrameRateLineEvery120Intervals) {
  FrameRateMeter meter(true);
  std::vector<std::pair<int, std::string>> lines;
  for (int present = 1; present <= 241; ++present) {
    if (auto line = meter.tick(1000.0 + present * 0.02)) lines.emplace_back(present, *line);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, 121);  // the first present only starts the clock
  EXPECT_EQ(lines[0].second, "[fps] 50.0 fps  (20.00 ms/frame, wall, 120 frames)");
  EXPECT_EQ(lines[1].first, 241);
  EXPECT_EQ(lines[1].second, lines[0].second);
}

TEST(MetersTest, FrameRateMeterOffSaysNothing) {
  FrameRateMeter meter(false);
  for (int present = 1; present <= 300; ++present) EXPECT_FALSE(meter.tick(present));
}

// A report appears every 120 frames with each total divided by 120, so the single 120 ms distort
// sample reads 1.00. Totals restart after each report, so the second line is all zeros.
TEST(MetersTest, PhaseLineAveragesOverThePeriod) {
  PhaseProfiler phases(true);
  std::vector<std::string> lines;
  for (int frame = 1; frame <= 240; ++frame) {
    if (frame <= 120) {
      phases.record(Phase::flush, milliseconds(1));
      phases.record(Phase::toon, milliseconds(2));
      phases.record(Phase::blit, microseconds(250));
      phases.record(Phase::sort, microseconds(500));
    }
    if (frame == 1) phases.record(Phase::distort, milliseconds(120));  // once: still / 120
    if (auto line = phases.report()) lines.push_back(*line);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[phase] sort=0.50 flush=1.00 toon=2.00 blit=0.25 distort=1.00 ms/frame");
  EXPECT_EQ(lines[1], "[phase] sort=0.00 flush=0.00 toon=0.00 blit=0.00 distort=0.00 ms/frame");
}

// When switched off, recordings are ignored and no report appears in 240 frames.
TEST(MetersTest, PhaseProfilerOffIgnoresEverything) {
  PhaseProfiler phases(false);
  for (int frame = 1; frame <= 240; ++frame) {
    phases.record(Phase::flush, milliseconds(1));
    EXPECT_FALSE(phases.report());
  }
}

}  // namespace
}  // namespace kest::window
