// Window and frame-loop builtins on fake windows: the frame loop and its
// reports, opening (defaults, failures, the frame buffer and the camera),
// the neutral answers without a window, the present steps that the builtins
// supply (flush, post chain, frame blur, button and frame bookkeeping, the
// per-frame step of the services) and the borrow rule.
#include <gtest/gtest.h>

#include <cmath>

#include "window/pacing.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

using builtins::WindowState;

TEST_F(WindowBuiltinsTest, FrameLoopOf241FramesReportsTwice) {
  meters_on(true);
  EXPECT_EQ(run(R"(
bind start = do {
  open_window(1360, 820)
  while window_is_open() {
    present()
    if frame_count() >= 241 { quit() }
  }
  println(get_width(), " ", get_height(), " ", frame_count())
}
)"),
            "");
  EXPECT_EQ(in_.frame_count, 241u);
  ASSERT_EQ(lines_.size(), 2u);
  // Printed during the 121st and the 241st present, before they count.
  EXPECT_EQ(line_frames_[0], 120u);
  EXPECT_EQ(line_frames_[1], 240u);
  EXPECT_EQ(lines_[0].rfind("[fps] ", 0), 0u) << lines_[0];
  EXPECT_NE(lines_[0].find("120 frames"), std::string::npos) << lines_[0];
  EXPECT_EQ(fakes_.last_record().updates, 241u);
  EXPECT_EQ(fakes_.last_record().width, 1360u);
}

TEST_F(WindowBuiltinsTest, OpenWindowDefaultsFrameAndCamera) {
  ok("open_window");
  EXPECT_EQ(fakes_.last_record().title, "Kest");
  EXPECT_EQ(ok("get_width").num(), 800);
  EXPECT_EQ(ok("get_height").num(), 600);
  EXPECT_FALSE(fakes_.last_record().settings.borderless);

  ok("open_window", {num(640), num(480), text("t")});
  EXPECT_TRUE(fakes_.records[0]->destroyed);  // the old window is closed
  auto state = cell().borrow();
  EXPECT_EQ(state->frame.width, 640);
  EXPECT_EQ(state->frame.height, 480);
  EXPECT_EQ(state->frame.pixels.size(), 640u * 480u);
  for (std::uint32_t p : state->frame.pixels) ASSERT_EQ(p, 0u);
  EXPECT_EQ(state->camera.centre_x, 320.0f);
  EXPECT_EQ(state->camera.centre_y, 240.0f);
  EXPECT_EQ(state->camera.focal, 480.0f);
  EXPECT_EQ(state->camera.distance, 5.0f);
}

TEST_F(WindowBuiltinsTest, OpenArgumentsAndFailures) {
  ok("open_window", {num(320)});
  EXPECT_EQ(ok("get_height").num(), 600);
  // A width that is not a number fails before anything opens.
  EXPECT_EQ(error("open_window", {text("abc")}), "cannot convert 'abc' to number");
  EXPECT_EQ(fakes_.made.size(), 1u);
  // Negative width asks for 0, which the shell refuses; the old window stays.
  EXPECT_EQ(error("open_window", {num(-5), num(10)}).rfind("cannot open window: ", 0), 0u);
  EXPECT_EQ(ok("get_width").num(), 320);
  EXPECT_TRUE(ok("window_is_open").truth());
  // A size too large to hold is an error, never an allocation failure.
  EXPECT_EQ(error("open_fullscreen", {text("x"), num(1e12), num(10)})
                .rfind("cannot open fullscreen: ", 0),
            0u);

  // open_fullscreen: texts that are not numbers silently take the defaults.
  ok("open_fullscreen", {text("x"), text("wide"), num(720)});
  EXPECT_EQ(ok("get_width").num(), 1920);
  EXPECT_EQ(ok("get_height").num(), 720);
  EXPECT_TRUE(fakes_.last_record().settings.borderless);

  fakes_.fail_with = "no display";
  EXPECT_EQ(error("open_window"), "cannot open window: no display");
  EXPECT_EQ(error("fullscreen"), "cannot open fullscreen: no display");
  EXPECT_EQ(ok("get_width").num(), 1920);
}

TEST_F(WindowBuiltinsTest, NeutralAnswersWithoutAWindow) {
  EXPECT_FALSE(ok("window_is_open").truth());
  EXPECT_EQ(ok("get_width").num(), 0);
  EXPECT_EQ(ok("get_height").num(), 0);
  ok("cursor_hide");
  ok("cursor_show");
  ok("wait_window");
  ok("set_target_fps", {num(0)});
  ok("set_vsync", {num(0)});
  ok("close_window");
  ok("set_color", {num(255), num(0), num(0)});
  ok("clear", {num(1), num(2), num(3)});
  ok("draw_line", {num(0), num(0), num(10), num(10)});
  ok("grad_rect", {num(0), num(0), num(100), num(100)});
  ok("draw_poly", {Value::list({num(0), num(0), num(9), num(0), num(9), num(9)})});
  // present still flushes and counts the frame.
  ok("present");
  EXPECT_EQ(ok("frame_count").num(), 1);
  EXPECT_TRUE(cell().borrow()->frame.pixels.empty());
  EXPECT_EQ(error("set_target_fps", {text("x")}), "cannot convert 'x' to number");
}

TEST_F(WindowBuiltinsTest, QuitAndEscapeEndTheLoop) {
  ok("open_window", {num(64), num(48)});
  EXPECT_TRUE(ok("window_is_open").truth());
  fakes_.last().script().escape = true;
  ok("present");
  EXPECT_FALSE(ok("window_is_open").truth());
  ok("wait_window");  // returns at once while Escape is held
  fakes_.last().script().escape = false;
  ok("present");
  EXPECT_TRUE(ok("window_is_open").truth());
  ok("quit");
  EXPECT_FALSE(ok("window_is_open").truth());
  ok("open_window", {num(64), num(48)});
  EXPECT_FALSE(ok("is_open").truth());  // for the rest of the run
}

TEST_F(WindowBuiltinsTest, PresentFailureDoesNotCount) {
  ok("open_window", {num(64), num(48)});
  fakes_.last().fail_next_update("lost");
  EXPECT_EQ(error("present"), "present error: lost");
  EXPECT_EQ(in_.frame_count, 0u);
  ok("present");
  EXPECT_EQ(in_.frame_count, 1u);
}

TEST_F(WindowBuiltinsTest, PresentShowsTheFrameAndKeepsTheButton) {
  ok("open_window", {num(8), num(4)});
  ok("clear", {num(0), num(0), num(255)});
  fakes_.last().script().left = true;
  ok("present");
  EXPECT_EQ(fakes_.last_record().last_frame.at(5), 0x0000B2u);  // through the default tone ramp
  EXPECT_FALSE(cell().borrow()->mouse_was_down);  // read before the pump
  ok("present");
  EXPECT_TRUE(cell().borrow()->mouse_was_down);
}

TEST_F(WindowBuiltinsTest, PresentFlushesTheDrawListOnce) {
  ok("open_window", {num(16), num(16)});
  ok("set_alpha", {num(0.5)});
  ok("set_blend", {num(2)});
  {
    auto state = cell().borrow_mut();
    state->draw_list.push_flat_triangle(0x00FF00, 1.0f, -5, -5, 40, -5, -5, 40);
    state->draw_list.alpha = 1.0f;  // an opaque item
    state->draw_list.blend = 0;
    state->draw_list.items.back().alpha = 1.0f;
    state->draw_list.items.back().blend = 0;
    state->depth_test = true;
  }
  ok("present");
  auto state = cell().borrow();
  EXPECT_EQ(state->frame.at(3, 3) & 0xFFFFFF, 0x00FF00u);
  EXPECT_TRUE(state->draw_list.items.empty());
  EXPECT_FALSE(state->depth_clear_pending);
  EXPECT_EQ(state->depth.size(), 256u);
  // The list takes the persistent alpha and blend back after the flush.
  EXPECT_EQ(state->draw_list.alpha, 0.5f);
  EXPECT_EQ(state->draw_list.blend, 2);
}

TEST_F(WindowBuiltinsTest, EmptyListLeavesTheDepthClearPending) {
  ok("open_window", {num(16), num(16)});
  cell().borrow_mut()->depth_clear_pending = true;
  ok("present");
  EXPECT_TRUE(cell().borrow()->depth_clear_pending);
}

TEST_F(WindowBuiltinsTest, PostChainRunsUnlessAlreadyRun) {
  int runs = 0;
  cell().borrow_mut()->post_chain = [&](WindowState&) { ++runs; };
  ok("present");
  EXPECT_EQ(runs, 1);
  cell().borrow_mut()->post_already_run = true;
  ok("present");
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(cell().borrow()->post_already_run);
  ok("present");
  EXPECT_EQ(runs, 2);
}

TEST_F(WindowBuiltinsTest, FrameBlurKeepsATrail) {
  ok("open_window", {num(4), num(4)});
  cell().borrow_mut()->window.frame_blur = 0.5f;
  ok("clear", {num(255), num(255), num(255)});
  ok("present");
  ok("clear");
  ok("present");
  EXPECT_EQ(pixel(1, 1), 0x7F7F7Fu);  // (255 x 128) >> 8
}

// A service that counts the per-frame steps.
struct FrameCounter final : Service {
  int frames = 0;
  void on_frame() override { ++frames; }
};

TEST_F(WindowBuiltinsTest, EverySuccessfulPresentStepsTheServices) {
  FrameCounter& counter = in_.services.get<FrameCounter>();
  ok("present");
  ok("open_window", {num(4), num(4)});
  ok("present");
  fakes_.last().fail_next_update("x");
  error("present");
  EXPECT_EQ(counter.frames, 2);
}

TEST_F(WindowBuiltinsTest, MonitorQueriesAnswerFixedSizes) {
  EXPECT_EQ(ok("monitor_width").num(), 1920);
  EXPECT_EQ(ok("screen_height").num(), 1080);
  Value info = ok("monitor_info");
  ASSERT_TRUE(info.is_list());
  ASSERT_EQ(info.items().size(), 3u);
  EXPECT_EQ(info.items()[0].num(), 1920);
  double hz = ok("monitor_hz").num();
  EXPECT_TRUE(hz >= 24 && hz <= 1000);
}

TEST_F(WindowBuiltinsTest, PacingFollowsTargetFpsAndVsync) {
  ok("open_window", {num(4), num(4)});
  EXPECT_EQ(fakes_.last_record().interval, window::rate_interval(60));
  ok("set_target_fps", {num(0)});  // raised to 1 frame per second
  EXPECT_EQ(fakes_.last_record().interval, std::chrono::seconds(1));
  ok("set_vsync", {num(0.5)});  // 0.5 truncates to off: uncapped
  EXPECT_EQ(fakes_.last_record().interval, std::chrono::microseconds(10));
  ok("cursor_hide");
  EXPECT_FALSE(fakes_.last_record().cursor_visible);
}

TEST(WindowBorrowDeathTest, ConflictingBorrowEndsTheProcess) {
  EXPECT_DEATH(
      {
        Interpreter in(&builtins::library());
        auto held = builtins::window_cell(in).borrow_mut();
        timed_call(in, "get_width", {});
      },
      "already mutably borrowed");
}

}  // namespace
}  // namespace kest
