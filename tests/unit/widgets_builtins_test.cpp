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

}  // namespace
}  // namespace kest
