// The pacing rule: KEST_FPS_CAP, vsync and the refresh rate; set_target_fps
// rounding; the sleep of the window update on a fake clock.
#include <gtest/gtest.h>

#include <cmath>

#include "window/pacing.hpp"

namespace kest::window {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds k60Hz{16666668};  // 1/60 as a 32-bit float, in whole nanoseconds
constexpr nanoseconds k30Hz{33333335};
constexpr nanoseconds k144Hz{6944444};

// rate_interval divides one second as a float and rounds to whole nanoseconds. 1 Hz gives exactly
// 1000000000, and UINT64_MAX makes the quotient round to 0 instead of failing.
TEST(PacingTest, RateIntervalRoundsTheFloatQuotient) {
  EXPECT_EQ(rate_interval(60), k60Hz);
  EXPECT_EQ(rate_interval(30), k30Hz);
  EXPECT_EQ(rate_interval(144), k144Hz);
  EXPECT_EQ(rate_interval(24), nanoseconds(41666668));
  EXPECT_EQ(rate_interval(1), nanoseconds(1000000000));
  EXPECT_EQ(rate_interval(UINT64_MAX), nanoseconds(0));
}

// Only decimal digits are accepted, with at most one leading plus. Spaces, signs other than a
// single plus, and fractions are all rejected. 18446744073709551616 is one above UINT64_MAX and is
// rejected as overflow.
TEST(PacingTest, FpsCapParsing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"30", 30},
      {"+30", 30},
      {"0007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"30 ", std::nullopt},
      {" 30", std::nullopt},
      {"++3", std::nullopt},
      {"abc", std::nullopt},
      {"3.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_fps_cap(c.text), c.value) << '"' << c.text << '"';
  // An unset variable gives nullopt, just as invalid text does.
  EXPECT_EQ(parse_fps_cap(std::nullopt), std::nullopt);
}

TEST(PacingTest, FrameRateLimitTable) {
  struct Case {
    std::optional<std::string_view> cap;
    bool vsync;
    std::int32_t refresh;
    nanoseconds interval;
    bool asks_monitor;
  };
  // A valid cap decides alone, without vsync or the monitor: 0 is uncapped and 30 is 1/30 s even
  // on a 144 Hz monitor. Invalid text such as "-5" behaves as unset, so with vsync off it is
  // uncapped. When the monitor decides, a rate below 30, such as 25, is paced at 30, while 31 is
  // kept.
  const Case cases[] = {
      {std::nullopt, true, 60, k60Hz, true},  // the defaults: 60 per second
      {"0", true, 60, kUncappedInterval, false},
      {"0", false, 60, kUncappedInterval, false},
      {"+30", true, 144, k30Hz, false},
      {"30", false, 60, k30Hz, false},
      {"30 ", true, 60, k60Hz, true},  // not a number: as if unset
      {"-5", false, 60, kUncappedInterval, false},
      {"letters", true, 144, k144Hz, true},
      {std::nullopt, false, 60, kUncappedInterval, false},
      {std::nullopt, true, 144, k144Hz, true},
      {std::nullopt, true, 25, k30Hz, true},  // slow monitors are paced at 30
      {std::nullopt, true, 30, k30Hz, true},
      {std::nullopt, true, 31, rate_interval(31), true},
  };
  for (const Case& c : cases) {
    // The callback stands in for the monitor query. Counting its calls checks that it runs once
    // when needed and not at all when a cap or vsync off decides.
    int asked = 0;
    auto refresh = [&] {
      ++asked;
      return c.refresh;
    };
    EXPECT_EQ(frame_rate_limit(c.cap, c.vsync, refresh), c.interval)
        << (c.cap ? *c.cap : "(unset)") << " vsync " << c.vsync << " refresh " << c.refresh;
    EXPECT_EQ(asked, c.asks_monitor ? 1 : 0);
  }
}

// Values below 1 are raised to 1 fps, so 0, -12 and NaN all give one second. Fractions are
// truncated, so 29.97 paces like 29. 1e30 gives a 0 ns interval.
TEST(PacingTest, TargetFpsIsRaisedToOneAndTruncated) {
  EXPECT_EQ(target_fps_interval(0), nanoseconds(1000000000));
  EXPECT_EQ(target_fps_interval(-12), nanoseconds(1000000000));
  EXPECT_EQ(target_fps_interval(std::nan("")), nanoseconds(1000000000));
  EXPECT_EQ(target_fps_interval(29.97), rate_interval(29));
  EXPECT_EQ(target_fps_interval(60), k60Hz);
  EXPECT_EQ(target_fps_interval(1e30), nanoseconds(0));
}

// slept() is cumulative. At t=0 the first wait does not sleep. After a 3 ms frame it sleeps 7 and
// ends at 10. A 25 ms frame overruns, so there is no sleep. The 4 ms frame then sleeps 6 more,
// total 13, because it is measured from the end of the slow frame, not from a planned 20.
TEST(PacingTest, WaitSleepsFromTheEndOfThePreviousWait) {
  FakeClock clock;
  Pacer pacer;
  pacer.set_interval(std::chrono::milliseconds(10));
  pacer.wait(clock);  // the first update does not wait
  EXPECT_EQ(clock.slept(), nanoseconds(0));

  clock.advance(std::chrono::milliseconds(3));  // a frame of 3 ms
  pacer.wait(clock);
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(7));
  EXPECT_EQ(clock.monotonic(), std::chrono::milliseconds(10));

  clock.advance(std::chrono::milliseconds(25));  // a slow frame: no sleep
  pacer.wait(clock);
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(7));

  clock.advance(std::chrono::milliseconds(4));  // measured from the slow frame's end
  pacer.wait(clock);
  EXPECT_EQ(clock.slept(), std::chrono::milliseconds(13));
}

}  // namespace
}  // namespace kest::window
