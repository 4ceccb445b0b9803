// The display query: the refresh rate read from an xrandr listing, and the
// program run through PATH (a fake xrandr in a temporary directory).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "env_guard.hpp"
#include "window/monitor.hpp"

namespace kest::window {
namespace {

// A listing in the layout xrandr prints: the current rate carries a star and the preferred one a
// plus. Both the parse table and the fake program use it, and each expects 144 from the starred
// 143.98.
const char* const kListing =
    "Screen 0: minimum 320 x 200, current 2560 x 1440, maximum 16384 x 16384\n"
    "DP-1 connected primary 2560x1440+0+0 (normal left inverted right x axis y axis) 597mm x "
    "336mm\n"
    "   2560x1440     59.95 +  143.98*  120.00   \n"
    "   1920x1080     60.00    50.00    59.94  \n";

// A number counts only when a star follows it. The cases show that it is rounded half away from
// zero, that a starred rate outside 24..1000 is skipped, and that the largest starred rate wins.
// When nothing qualifies, 60 comes back, including for empty output.
TEST(MonitorTest, RefreshRateFromListings) {
  struct Case {
    const char* name;
    std::string output;
    std::int32_t refresh;
  };
  const Case cases[] = {
      {"starred 143.98", kListing, 144},
      {"star and plus behind the rate", "   1920x1080     59.95*+  50.00\n", 60},
      {"starred 25 is kept", "   1280x720  25.00*\n", 25},
      {"starred 20 and 2000 are out of range", "  a 20.00* b 2000.00*\n", 60},
      {"the largest starred rate wins", "  60.00*  \n  75.00*+\n  72.00*\n", 75},
      {"no star", "   1920x1080     60.00 +  50.00\n", 60},
      {"empty output", "", 60},
      {"a lone star", "  60.00 * \n", 60},
      {"not a number inside", "  1.2.3*  6x0*\n", 60},
      {"bounds are inclusive", " 24.00* ", 24},
      {"upper bound", " 1000.00* ", 1000},
      {"rounded half away from zero", " 99.5* ", 100},
      {"unicode space separates",
       "  144.00*\xE3\x80\x80"
       "200.00*",
       200},
      {"no-break space separates", "85.00\xC2\xA0*", 60},
      {"invalid utf-8 does not separate",
       "\xFF"
       "85.00*\xFE",
       85},
  };
  // The case name goes into the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(parse_refresh_rate(c.output), c.refresh) << c.name;
}

// Each test gets its own directory, named by process id and test name, so concurrent runs do not
// share a script.
class FakeXrandr : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kest-xrandr-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // PATH holds only this directory, so query_monitor_mode can reach the fake xrandr or nothing
    // at all.
    env_.set("PATH", dir_.string());
  }
  // remove_all also deletes the installed script with the directory.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // An xrandr that prints `listing` for "--current" and exits with `status`.
  void install(const std::string& listing, int status) {
    // The script resets its own PATH so that cat still runs while the test PATH points only at
    // dir_. Any call other than exactly "--current" exits 7. The stderr line must not disturb the
    // read, since the tests still expect 144. The quoted LISTING keeps the shell from expanding
    // the listing, and the listing must end in a newline so the terminator stands on its own line.
    auto path = dir_ / "xrandr";
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "PATH=/usr/bin:/bin\n"
           << "[ \"$#\" = 1 ] && [ \"$1\" = --current ] || exit 7\n"
           << "echo 'starting' >&2\n"
           << "cat <<'LISTING'\n"
           << listing << "LISTING\n"
           << "exit " << status << "\n";
    // Closing flushes the script to disk before it is made executable and run.
    script.close();
    chmod(path.c_str(), 0755);
  }

  std::filesystem::path dir_;
  EnvGuard env_;
};

TEST_F(FakeXrandr, ReadsTheStarredRate) {
  install(kListing, 0);
  MonitorInfo info = query_monitor_mode();
  EXPECT_EQ(info.refresh_hz, 144);
  EXPECT_EQ(info.width, 1920u);
  EXPECT_EQ(info.height, 1080u);
}

TEST_F(FakeXrandr, FailingProgramGivesTheDefault) {
  // The listing is valid, but exit status 1 makes the query fall back to 60.
  install(kListing, 1);
  EXPECT_EQ(query_monitor_mode().refresh_hz, 60);
}

TEST_F(FakeXrandr, MissingProgramGivesTheDefault) {
  // Nothing named xrandr exists on PATH.
  EXPECT_EQ(query_monitor_mode().refresh_hz, 60);
}

TEST_F(FakeXrandr, NonExecutableProgramGivesTheDefault) {
  install(kListing, 0);
  // Clearing the execute bits leaves a file that exists but cannot be run.
  chmod((dir_ / "xrandr").c_str(), 0644);
  EXPECT_EQ(query_monitor_mode().refresh_hz, 60);
}

}  // namespace
}  // namespace kest::window
