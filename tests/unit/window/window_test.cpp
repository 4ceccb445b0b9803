// The window record on fake shells: opening and replacing windows, the open
// test, the close flag, pacing, the idle wait, cursor and mouse capture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_window.hpp"

namespace kest::window {
namespace {

using std::chrono::nanoseconds;

using WindowTest = FakeWindowTest;

TEST_F(WindowTest, OpensWindowedAndFullscreen) {
  EXPECT_FALSE(window_is_open(window_));
  ASSERT_EQ(open_window(window_, default_window_title(), 800, 600), std::nullopt);
  EXPECT_EQ(record().title, "Kest");
  EXPECT_EQ(window_.width, 800u);
  EXPECT_EQ(window_.height, 600u);
  EXPECT_FALSE(record().settings.borderless);
  EXPECT_TRUE(record().settings.title_bar);
  EXPECT_FALSE(record().settings.resizable);
  EXPECT_FALSE(window_.opened_fullscreen);
  EXPECT_EQ(record().interval, nanoseconds(16666668));
  EXPECT_TRUE(window_is_open(window_));

  ASSERT_EQ(open_window(window_, "full", 1920, 1080, WindowKind::fullscreen), std::nullopt);
  EXPECT_TRUE(record().settings.borderless);
  EXPECT_FALSE(record().settings.title_bar);
  EXPECT_TRUE(record().settings.stay_on_top);
  EXPECT_FALSE(record().settings.resizable);
  EXPECT_TRUE(window_.opened_fullscreen);
  EXPECT_EQ(window_.width, 1920u);
  EXPECT_TRUE(fakes_.records[0]->destroyed);  // the first window is released
}

TEST_F(WindowTest, FailedOpenChangesNothing) {
  open(640, 480);
  fakes_.fail_with = "no display";
  EXPECT_EQ(open_window(window_, "x", 320, 200), "cannot open window: no display");
  EXPECT_EQ(open_window(window_, "x", 320, 200, WindowKind::fullscreen),
            "cannot open fullscreen: no display");
  EXPECT_EQ(window_.width, 640u);
  EXPECT_EQ(window_.height, 480u);
  EXPECT_FALSE(record().destroyed);
  EXPECT_TRUE(window_is_open(window_));
  EXPECT_EQ(present().error, std::nullopt);
}

TEST_F(WindowTest, BadSizesAreErrorTexts) {
  EXPECT_EQ(open_window(window_, "x", 0, 600), "cannot open window: window size 0x600 is empty");
  EXPECT_EQ(open_window(window_, "x", 100000, 100000, WindowKind::fullscreen),
            "cannot open fullscreen: window size 100000x100000 is larger than 16384x16384");
  EXPECT_EQ(window_.shell, nullptr);
  EXPECT_EQ(window_.width, 0u);
}

TEST_F(WindowTest, CloseFlagOutlivesNewWindows) {
  open();
  close_window(window_);
  EXPECT_FALSE(window_is_open(window_));
  EXPECT_EQ(present().error, std::nullopt);  // the window stays and is still shown
  EXPECT_EQ(record().updates, 1u);
  open();
  EXPECT_FALSE(window_is_open(window_));
}

TEST_F(WindowTest, EscapeAndCloseRequestEndTheLoopAtThePump) {
  open();
  input().escape = true;
  EXPECT_TRUE(window_is_open(window_));  // not before the next pump
  present();
  EXPECT_FALSE(window_is_open(window_));
  input().escape = false;
  present();
  EXPECT_TRUE(window_is_open(window_));

  input().open = false;
  present();
  EXPECT_FALSE(window_is_open(window_));
}

TEST_F(WindowTest, PacingFollowsVsyncCapAndTargetFps) {
  set_target_fps(window_, 30);  // no window: nothing to remember
  open();
  EXPECT_EQ(monitor_queries_, 1);
  EXPECT_EQ(record().interval, nanoseconds(16666668));

  set_target_fps(window_, 0);
  EXPECT_EQ(record().interval, nanoseconds(1000000000));
  set_target_fps(window_, 29.97);
  EXPECT_EQ(record().interval, rate_interval(29));

  set_vsync(window_, false);
  EXPECT_EQ(record().interval, kUncappedInterval);
  set_vsync(window_, true);
  refresh_ = 25;
  set_vsync(window_, true);
  EXPECT_EQ(record().interval, nanoseconds(33333335));

  env_.set("KEST_FPS_CAP", "0");
  open();  // the cap is read afresh at every open
  EXPECT_EQ(record().interval, kUncappedInterval);
  env_.set("KEST_FPS_CAP", "+144");
  set_vsync(window_, false);
  EXPECT_EQ(record().interval, rate_interval(144));
}

// The real display query, through fake xrandr programs on PATH.
class DisplayQueryTest : public FakeWindowTest {
 protected:
  DisplayQueryTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("kest-window-xrandr-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    env_.set("PATH", dir_.string());
    env_.set("DISPLAY", ":kest-test");
    window_.refresh_hz = nullptr;
  }
  ~DisplayQueryTest() override { std::filesystem::remove_all(dir_); }

  // An xrandr that runs `body` as a shell script.
  void install(const std::string& body) {
    std::ofstream script(dir_ / "xrandr");
    script << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body;
    script.close();
    chmod((dir_ / "xrandr").c_str(), 0755);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// The query answers 144 once the test has shown the first frame (75 when it
// gives up waiting after five seconds): it runs alongside the first update,
// which never waits, and paces from the second update on.
TEST_F(DisplayQueryTest, RunsAlongsideTheFirstFrame) {
  std::string go = path("go");
  install("i=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n" +
          "if [ -e '" + go + "' ]; then echo '  1920x1080  144.00*'; " +
          "else echo '  1920x1080  75.00*'; fi\n");
  open();
  present();
  std::ofstream(go) << "\n";
  present();
  present();
  EXPECT_EQ(record().interval, rate_interval(144));
  EXPECT_EQ(clock_.slept(), 2 * rate_interval(144));

  // A target rate set meanwhile wins over the query's answer.
  open();
  set_target_fps(window_, 30);
  present();
  present();
  EXPECT_EQ(record().interval, rate_interval(30));
}

// A query no longer needed (a target rate, a new window, the end) stops the
// program rather than waiting for it.
TEST_F(DisplayQueryTest, DroppedQueryStopsTheProgram) {
  std::string pid_file = path("pid");
  install("echo $$ > '" + pid_file + ".tmp' && mv '" + pid_file + ".tmp' '" + pid_file +
          "'\nexec sleep 30\n");
  open();
  for (int i = 0; i < 500 && !std::filesystem::exists(pid_file); ++i) usleep(10000);
  std::ifstream in(pid_file);
  int pid = 0;
  ASSERT_TRUE(in >> pid);
  set_target_fps(window_, 30);
  EXPECT_EQ(kill(pid, 0), -1);  // stopped and reaped
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(record().interval, rate_interval(30));
}

// Without an X display xrandr could only fail: it is not started, and the
// window is paced at 60.
TEST_F(DisplayQueryTest, NoDisplayMeansSixtyWithoutTheProgram) {
  std::string ran = path("ran");
  install("touch '" + ran + "'\necho '  1920x1080  144.00*'\n");
  env_.unset("DISPLAY");
  open();
  present();
  present();
  EXPECT_EQ(record().interval, rate_interval(60));
  EXPECT_FALSE(std::filesystem::exists(ran));
  // The monitor builtins' query still runs the program.
  EXPECT_EQ(query_monitor_mode().refresh_hz, 144);
  EXPECT_TRUE(std::filesystem::exists(ran));
}

TEST_F(WindowTest, PresentsArePacedOnTheClock) {
  open();
  for (int i = 0; i < 4; ++i) present();
  // Three waits of 1/60 s after the first update.
  EXPECT_EQ(clock_.slept(), 3 * nanoseconds(16666668));
}

TEST_F(WindowTest, WaitWindowShowsTheFrameUntilClosed) {
  wait_window(window_, frame_);  // no window: returns at once
  open();
  frame_[0] = 0x123456;
  shell().on_update = [](std::size_t update, FakeInput& next) {
    if (update == 2) next.open = false;  // the user closes it during the third
  };
  wait_window(window_, frame_);
  EXPECT_EQ(record().updates, 3u);
  EXPECT_EQ(record().last_frame[0], 0x123456u);
}

TEST_F(WindowTest, WaitWindowEndsOnEscapeOrFailure) {
  open();
  input().escape = true;
  present();
  wait_window(window_, frame_);
  EXPECT_EQ(record().updates, 1u);

  input().escape = false;
  present();
  shell().fail_next_update("gone");
  wait_window(window_, frame_);  // the error is dropped
  EXPECT_EQ(record().updates, 2u);
}

TEST_F(WindowTest, CursorAndCapture) {
  cursor_hide(window_);  // no window: nothing happens
  capture_mouse(window_);
  EXPECT_TRUE(window_.mouse_captured);
  release_mouse(window_);
  open();
  cursor_hide(window_);
  EXPECT_FALSE(record().cursor_visible);
  cursor_show(window_);
  EXPECT_TRUE(record().cursor_visible);
  capture_mouse(window_);
  EXPECT_FALSE(record().cursor_visible);
  release_mouse(window_);
  EXPECT_TRUE(record().cursor_visible);
  EXPECT_FALSE(window_.mouse_captured);
}

TEST_F(WindowTest, FrameBlurSetting) {
  set_frame_blur(window_, 2);
  EXPECT_EQ(window_.frame_blur, 0.95f);
  window_.blur_history.assign(4, 7);
  set_frame_blur(window_, 0.3);
  EXPECT_EQ(window_.blur_history.size(), 4u);
  set_frame_blur(window_, 0);
  EXPECT_EQ(window_.frame_blur, 0.0f);
  EXPECT_TRUE(window_.blur_history.empty());
  set_frame_blur(window_, std::nan(""));
  EXPECT_EQ(window_.frame_blur, 0.0f);
}

}  // namespace
}  // namespace kest::window
