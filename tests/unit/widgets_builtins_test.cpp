// Widget builtins on fake windows: the hover test reads the mouse clamped to
// the frame, whatever the focus, and the theme is per interpreter.
#include <gtest/gtest.h>

#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

class WidgetsBuiltinsTest : public WindowBuiltinsTest {
 protected:
  window::FakeShell& shell() { return fakes_.last(); }
  bool truth(std::string_view name, ValueList args = {}) {
    Value v = ok(name, std::move(args));
    return v.is(ValueKind::Bool) && v.truth();
  }
  void mouse_at(float x, float y) {
    shell().script().mouse = window::MousePosition{x, y};
    ok("present");
  }
};

TEST_F(WidgetsBuiltinsTest, HoverUsesTheClosedRectangle) {
  ok("open_window", {num(320), num(200)});
  mouse_at(50, 60);
  EXPECT_TRUE(truth("ui_hover", {num(50), num(60), num(10), num(10)}));
  EXPECT_TRUE(truth("ui_hover", {num(40), num(50), num(10), num(10)}));  // far corner
  EXPECT_FALSE(truth("ui_hover", {num(40), num(50), num(9.5), num(10)}));
  EXPECT_FALSE(truth("ui_hover", {num(51), num(60), num(10), num(10)}));
}

TEST_F(WidgetsBuiltinsTest, HoverClampsTheMouseToTheFrame) {
  ok("open_window", {num(320), num(200)});
  mouse_at(900, -40);
  EXPECT_TRUE(truth("ui_hover", {num(319), num(0), num(0), num(0)}));
  shell().script().mouse = std::nullopt;
  ok("present");
  EXPECT_TRUE(truth("ui_hover", {num(0), num(0), num(0), num(0)}));
}

TEST_F(WidgetsBuiltinsTest, HoverIgnoresTheFocus) {
  ok("open_window", {num(320), num(200)});
  shell().script().active = false;
  mouse_at(100, 100);
  EXPECT_TRUE(truth("ui_hover", {num(90), num(90), num(20), num(20)}));
}

TEST_F(WidgetsBuiltinsTest, HoverRejectsTextThatIsNoNumber) {
  EXPECT_EQ(error("ui_hover", {text("wide")}), "cannot convert 'wide' to number");
}

TEST_F(WidgetsBuiltinsTest, BarsDrawIntoTheFrameWithTheMark) {
  ok("open_window", {num(320), num(200)});
  ok("ui_bar", {num(10), num(10), num(100), num(20), num(1), num(1), num(255), num(0), num(0)});
  EXPECT_EQ(pixel(50, 20), 0x01ff0000u);
  ok("ui_theme", {num(0), num(0), num(255)});
  ok("ui_segbar", {num(10), num(50), num(100), num(20), num(1)});
  EXPECT_EQ(pixel(15, 60), 0x010000ffu);
  EXPECT_EQ(pixel(200, 60), 0u);
}

TEST_F(WidgetsBuiltinsTest, CounterTakesTheMostNegativeValue) {
  ok("open_window", {num(320), num(200)});
  ok("ui_counter", {num(0), num(0), num(14), num(24), num(-1e300), num(25)});
  ok("ui_counter", {num(0), num(0), num(14), num(24), num(0), num(1e12)});
  EXPECT_EQ(error("ui_counter", {num(0), num(0), num(14), num(24), text("x")}),
            "cannot convert 'x' to number");
}

TEST_F(WidgetsBuiltinsTest, PanelsAndOutlines) {
  ok("open_window", {num(320), num(200)});
  ok("ui_panel", {num(10), num(10), num(200), num(120)});
  EXPECT_EQ(pixel(100, 100), 0x010a1018u);  // background slot
  ok("set_color", {num(255), num(255), num(0)});
  ok("ui_frame", {num(250), num(150), num(40), num(30)});
  EXPECT_EQ(pixel(255, 150), 0x01ffff00u);
  EXPECT_EQ(pixel(270, 150), 0u);
  ok("ui_vignette", {num(1), num(255), num(255), num(255)});
  EXPECT_EQ(pixel(0, 0), 0x01ffffffu);
  EXPECT_EQ(pixel(0, 199), 0x01ffffffu);  // the right and bottom edges lie just outside
}

TEST_F(WidgetsBuiltinsTest, SlotGridOfHugeCountsDrawsWhatTheFrameShows) {
  // 36-pixel slots 40 apart from (-20, -30): columns 0 to 8 and rows 0 to 5
  // reach the 320 x 200 frame; the rest of the 4,096 x 4,096 slots cannot.
  ok("open_window", {num(320), num(200)});
  auto frame = [&] { return cell().borrow()->frame.pixels; };
  ok("clear", {num(0), num(0), num(0)});
  ok("ui_slotgrid", {num(-20), num(-30), num(9), num(6), num(36), num(3)});
  const std::vector<std::uint32_t> small = frame();
  ok("clear", {num(0), num(0), num(0)});
  ok("ui_slotgrid", {num(-20), num(-30), num(1e12), num(1e12), num(36), num(3)});
  EXPECT_EQ(frame(), small);
  EXPECT_EQ(pixel(100, 2), 0x01000000u | 0x00d2ffu);  // the selected slot's left edge
}

// One frame whose pump reports the mouse at (x, y) with the left button as given.
class WidgetClicksTest : public WidgetsBuiltinsTest {
 protected:
  WidgetClicksTest() { ok("open_window", {num(320), num(200)}); }
  void frame(float x, float y, bool left) {
    shell().script().mouse = window::MousePosition{x, y};
    shell().script().left = left;
    ok("present");
  }
  double n(std::string_view name, ValueList args) { return ok(name, std::move(args)).num(); }
};

TEST_F(WidgetClicksTest, ButtonClicksOncePerPressInside) {
  ValueList button = {num(10), num(10), num(100), num(40)};
  struct Step {
    float x, y;
    bool left;
    double result;
  } steps[] = {
      {50, 30, false, 0}, {50, 30, true, 1},   {50, 30, true, 0},  // held: one click
      {50, 30, false, 0}, {200, 150, true, 0}, {50, 30, true, 0},  // slid in: none
      {50, 30, false, 0}, {110, 50, true, 1},                      // the far corner counts
  };
  for (const Step& s : steps) {
    frame(s.x, s.y, s.left);
    EXPECT_EQ(n("ui_button", button), s.result) << s.x << "," << s.y << " " << s.left;
  }
  // A second call in the same frame sees the same click.
  EXPECT_EQ(n("ui_button", button), 1);
}

TEST_F(WidgetClicksTest, CheckboxToggleStepperAndTabsReactOncePerPress) {
  frame(15, 15, true);
  EXPECT_EQ(n("ui_checkbox", {num(10), num(10), num(20), num(0.5)}), 1);
  EXPECT_EQ(n("ui_checkbox", {num(10), num(10), num(20), num(0.51)}), 0);
  EXPECT_EQ(n("ui_toggle", {num(10), num(10), num(52), num(24), num(0)}), 1);
  EXPECT_EQ(n("ui_stepper", {num(10), num(10), num(120), num(28), num(5), num(2)}), 3);
  EXPECT_EQ(n("ui_tabs", {num(0), num(0), num(240), num(28), num(3), num(2)}), 0);
  frame(15, 15, true);  // still held
  EXPECT_EQ(n("ui_checkbox", {num(10), num(10), num(20), num(1)}), 1);
  EXPECT_EQ(n("ui_toggle", {num(10), num(10), num(52), num(24), num(0)}), 0);
  EXPECT_EQ(n("ui_stepper", {num(10), num(10), num(120), num(28), num(5), num(2)}), 5);
  EXPECT_EQ(n("ui_tabs", {num(0), num(0), num(240), num(28), num(3), num(2)}), 2);
  frame(125, 20, false);
  frame(125, 20, true);  // the plus square of the stepper, the second tab
  EXPECT_EQ(n("ui_stepper", {num(10), num(10), num(120), num(28), num(5), num(2)}), 7);
  EXPECT_EQ(n("ui_tabs", {num(0), num(0), num(240), num(28), num(3), num(0)}), 1);
  // The count stops at 4096 tabs of 240 / 4096 pixels each.
  EXPECT_EQ(n("ui_tabs", {num(0), num(0), num(240), num(28), num(1e30), num(0)}), 2133);
}

TEST_F(WidgetClicksTest, SliderAndDpadFollowTheHeldButton) {
  frame(90, 105, true);
  EXPECT_FLOAT_EQ(n("ui_slider", {num(10), num(100), num(160), num(0), num(0), num(16)}), 8.0);
  frame(300, 105, true);  // far right of the hover band: unchanged
  EXPECT_EQ(n("ui_slider", {num(10), num(100), num(160), num(3), num(0), num(16)}), 3);
  frame(175, 100, true);  // inside the band past the end: clamped to max
  EXPECT_EQ(n("ui_slider", {num(10), num(100), num(160), num(3), num(0), num(16)}), 16);
  struct Step {
    float x, y;
    bool left;
    double direction;
  } steps[] = {{100, 100, true, 1}, {100, 70, true, 1},  {130, 100, true, 2}, {100, 120, true, 3},
               {60, 100, true, 4},  {120, 120, true, 3}, {100, 70, false, 0}, {100, 40, true, 0}};
  for (const Step& s : steps) {
    frame(s.x, s.y, s.left);
    EXPECT_EQ(n("ui_dpad", {num(100), num(100), num(50)}), s.direction) << s.x << "," << s.y;
  }
}

TEST_F(WidgetClicksTest, ButtonDrawsItsPressedLook) {
  frame(50, 30, true);
  ok("ui_button", {num(10), num(10), num(100), num(40), num(200), num(100), num(0)});
  EXPECT_EQ(pixel(60, 30), 0x016e3700u);  // scale 0.55
}

}  // namespace
}  // namespace kest
