// The end of a frame on fake shells: the order of the steps, the failure
// path, reports, focus hold-off, mouse movement (captured too), frame blur.
#include <gtest/gtest.h>

#include "fake_window.hpp"

namespace kest::window {
namespace {

using PresentTest = FakeWindowTest;

TEST_F(PresentTest, StepsRunInOrderAroundTheWindowUpdate) {
  open();
  std::vector<std::string> steps;
  PresentHooks hooks;
  hooks.flush = [&] { steps.push_back("flush@" + std::to_string(record().updates)); };
  hooks.post = [&] {
    steps.push_back("post@" + std::to_string(record().updates));
    frame_[0] = 0xFF204060;  // the top byte reaches the shell; it ignores it
  };
  hooks.input = [&] { steps.push_back("input@" + std::to_string(record().updates)); };
  PresentOutcome outcome = present(hooks);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(steps, (std::vector<std::string>{"flush@0", "post@0", "input@1"}));
  EXPECT_EQ(record().last_frame[0], 0xFF204060u);
}

TEST_F(PresentTest, WithoutWindowTheHooksStillRun) {
  frame_.assign(16, 0xFFFFFF);
  window_.frame_blur = 0.5f;
  int flushes = 0;
  int posts = 0;
  PresentHooks hooks;
  hooks.flush = [&] { ++flushes; };
  hooks.post = [&] { ++posts; };
  PresentOutcome outcome = present(hooks);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_FALSE(outcome.left_was_down);
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(window_.blur_history.size(), 16u);
  EXPECT_EQ(window_.mouse_delta.x, 0.0f);
}

TEST_F(PresentTest, FailedUpdateLeavesTheBookkeeping) {
  open();
  input().mouse = MousePosition{10, 10};
  present();
  input().mouse = MousePosition{50, 60};
  input().active = false;
  shell().fail_next_update("lost the display");
  bool input_ran = false;
  PresentHooks hooks;
  hooks.input = [&] { input_ran = true; };
  PresentOutcome outcome = present(hooks);
  EXPECT_EQ(outcome.error, "present error: lost the display");
  EXPECT_FALSE(input_ran);
  EXPECT_EQ(window_.mouse_last.x, 10.0f);
  EXPECT_TRUE(window_.was_active);
}

TEST_F(PresentTest, LeftButtonIsTheStateBeforeThisPump) {
  open();
  input().left = true;
  EXPECT_FALSE(present().left_was_down);
  EXPECT_TRUE(present().left_was_down);
  input().left = false;
  EXPECT_TRUE(present().left_was_down);
  EXPECT_FALSE(present().left_was_down);
}

TEST_F(PresentTest, FpsReportDuring121stPresent) {
  meters_.fps = FrameRateMeter(true);
  meters_.phases = PhaseProfiler(true);
  open(1360, 820);
  std::vector<std::size_t> line_counts;
  for (int i = 1; i <= 241; ++i) {
    present();
    line_counts.push_back(lines_.size());
  }
  // Phase lines come at the 120th and 240th presents, fps lines at the 121st and 241st.
  EXPECT_EQ(line_counts[118], 0u);
  EXPECT_EQ(line_counts[119], 1u);
  EXPECT_EQ(line_counts[120], 2u);
  ASSERT_EQ(lines_.size(), 4u);
  // The first update does not wait, so the first period is a little short.
  EXPECT_EQ(lines_[1], "[fps] 60.5 fps  (16.53 ms/frame, wall, 120 frames)");
  EXPECT_EQ(lines_[3], "[fps] 60.0 fps  (16.67 ms/frame, wall, 120 frames)");
  EXPECT_EQ(lines_[0].rfind("[phase] sort=0.00 flush=0.00 toon=0.00 blit=", 0), 0u) << lines_[0];
}

TEST_F(PresentTest, PhaseReportTimesPostAndBlit) {
  meters_.phases = PhaseProfiler(true);
  open();
  PresentHooks hooks;
  hooks.post = [&] { clock_.advance(std::chrono::milliseconds(3)); };
  for (int i = 0; i < 120; ++i) present(hooks);
  ASSERT_EQ(lines_.size(), 1u);
  // The report opens the 120th present, so it holds 119 post runs (3 ms each) and
  // 118 paced updates (1/60 s less the 3 ms; the first update does not wait),
  // divided by 120.
  EXPECT_EQ(lines_[0], "[phase] sort=0.00 flush=0.00 toon=2.98 blit=13.44 distort=0.00 ms/frame");
}

TEST_F(PresentTest, FocusRegainHoldsInputOffForFourPresents) {
  open();
  present();
  EXPECT_FALSE(input_held_off(window_));
  input().active = false;
  present();
  EXPECT_FALSE(window_.was_active);
  EXPECT_FALSE(input_held_off(window_));
  input().active = true;
  present();  // sees the regain
  for (int after = 0; after < 4; ++after) {
    EXPECT_TRUE(input_held_off(window_)) << after;
    present();
  }
  EXPECT_FALSE(input_held_off(window_));
}

TEST_F(PresentTest, MouseMovementBetweenPresents) {
  open(320, 200);
  input().mouse = MousePosition{100, 50};
  present();
  EXPECT_EQ(window_.mouse_delta.x, 0.0f);  // nothing kept yet
  input().mouse = MousePosition{110, 45};
  present();
  EXPECT_EQ(window_.mouse_delta.x, 10.0f);
  EXPECT_EQ(window_.mouse_delta.y, -5.0f);
  present();
  EXPECT_EQ(window_.mouse_delta.x, 0.0f);
  EXPECT_TRUE(record().warps.empty());
}

TEST_F(PresentTest, CapturedMouseIsReseatedAndWarpedNearEdges) {
  open(320, 200);
  input().mouse = MousePosition{100, 100};
  present();
  capture_mouse(window_);
  input().mouse = MousePosition{3, 100};
  present();
  EXPECT_EQ(window_.mouse_delta.x, 0.0f);  // the first present after capture
  input().mouse = MousePosition{2, 100};
  present();
  EXPECT_EQ(window_.mouse_delta.x, -1.0f);
  EXPECT_EQ(window_.mouse_last.x, 312.0f);  // width - 8
  ASSERT_EQ(record().warps.size(), 1u);
  EXPECT_EQ(record().warps[0].x, 312.0f);
  EXPECT_EQ(record().warps[0].y, 100.0f);

  present();  // the pointer rests where it was moved: no movement
  EXPECT_EQ(window_.mouse_delta.x, 0.0f);
  EXPECT_EQ(window_.mouse_delta.y, 0.0f);

  input().mouse = MousePosition{317, 197};  // beyond width - 6 and height - 6
  present();
  EXPECT_EQ(window_.mouse_delta.x, 5.0f);
  EXPECT_EQ(window_.mouse_delta.y, 97.0f);
  EXPECT_EQ(window_.mouse_last.x, 8.0f);
  EXPECT_EQ(window_.mouse_last.y, 8.0f);
  ASSERT_EQ(record().warps.size(), 2u);

  input().mouse = MousePosition{13, 10};
  present();
  EXPECT_EQ(window_.mouse_delta.x, 5.0f);
  EXPECT_EQ(window_.mouse_delta.y, 2.0f);
  EXPECT_EQ(record().warps.size(), 2u);  // away from the edges: no warp
}

TEST_F(PresentTest, MouseWithoutPosition) {
  open();
  input().mouse = MousePosition{40, 40};
  present();
  input().mouse = std::nullopt;
  present();
  EXPECT_EQ(window_.mouse_delta.x, 0.0f);
  EXPECT_EQ(window_.mouse_last.x, 40.0f);  // kept
}

TEST(FrameBlurTest, TrailFadesBrightPixels) {
  std::vector<std::uint32_t> history;
  std::vector<std::uint32_t> frame = {0xFFFFFF, 0x01000000 | 0x102030};
  apply_frame_blur(frame, history, 0.5f);  // the history starts as a copy
  EXPECT_EQ(frame[0], 0xFFFFFFu);
  EXPECT_EQ(frame[1], 0x102030u);  // the mark bit is dropped
  frame = {0x000000, 0x0000FF};
  apply_frame_blur(frame, history, 0.5f);
  EXPECT_EQ(frame[0], 0x7F7F7Fu);  // 255 x 128 >> 8
  EXPECT_EQ(frame[1], 0x0810FFu);
  EXPECT_EQ(history, frame);

  frame = {0};
  apply_frame_blur(frame, history, 0.95f);  // another size: restart from the frame
  EXPECT_EQ(history, std::vector<std::uint32_t>{0});

  std::vector<std::uint32_t> strong = {0xFFFFFF};
  std::vector<std::uint32_t> trail = {0xFFFFFF};
  strong[0] = 0;
  apply_frame_blur(strong, trail, 0.95f);
  EXPECT_EQ(strong[0], 0xF2F2F2u);  // k = 243: 255 x 243 >> 8 = 242

  std::vector<std::uint32_t> untouched = {0x01FFFFFF};
  apply_frame_blur(untouched, trail, 0.0f);
  EXPECT_EQ(untouched[0], 0x01FFFFFFu);
}

TEST(FrameBlurTest, WideFramesMatchThePerChannelRule) {
  // 4 pixels at a time plus a tail; every channel value against every strength.
  for (float strength : {0.01f, 0.5f, 0.95f, 0.995f}) {
    auto k = static_cast<std::uint32_t>(strength * 256.0f);
    std::vector<std::uint32_t> frame(259);
    std::vector<std::uint32_t> history(259);
    for (std::uint32_t i = 0; i < 259; ++i) {
      frame[i] = (i * 0x9E3779B9u) ^ 0x5A000000u;
      history[i] = (i * 0x01010101u) | 0x01000000u;
    }
    std::vector<std::uint32_t> expected(259);
    for (std::size_t i = 0; i < 259; ++i) {
      std::uint32_t out = 0;
      for (int shift : {0, 8, 16}) {
        std::uint32_t now = (frame[i] >> shift) & 0xFF;
        std::uint32_t faded = (((history[i] >> shift) & 0xFF) * k) >> 8;
        out |= std::max(now, faded) << shift;
      }
      expected[i] = out;
    }
    apply_frame_blur(frame, history, strength);
    EXPECT_EQ(frame, expected) << strength;
    EXPECT_EQ(history, expected) << strength;
  }
}

}  // namespace
}  // namespace kest::window
