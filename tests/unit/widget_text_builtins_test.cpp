// `ui_text` on a fake window: stroke labels land in the frame as plain
// one-pixel lines in the current colour, with the mark and without blending.
#include <gtest/gtest.h>

#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

constexpr std::uint32_t kYellow = 0x01ffff00u;

class WidgetTextTest : public WindowBuiltinsTest {
 protected:
  WidgetTextTest() {
    ok("open_window", {num(64), num(32)});
    ok("set_color", {num(255), num(255), num(0)});
  }
  int lit() {
    auto state = cell().borrow();
    int n = 0;
    for (int y = 0; y < state->frame.height; ++y) {
      for (int x = 0; x < state->frame.width; ++x) n += state->frame.at(x, y) != 0;
    }
    return n;
  }
};

TEST_F(WidgetTextTest, SizeTenAbProbes) {
  EXPECT_TRUE(ok("ui_text", {num(0), num(0), num(10), text("AB")}).is(ValueKind::Unit));
  struct Probe {
    int x, y;
    std::uint32_t want;
  } probes[] = {
      {1, 5, kYellow}, {2, 5, kYellow},  {3, 5, kYellow},  {4, 5, kYellow},  // A's crossbar
      {3, 0, kYellow}, {0, 10, kYellow}, {5, 10, kYellow},                   // apex and feet
      {6, 5, 0},       {7, 5, 0},        {8, 5, 0},         // the gap between cells
      {9, 0, kYellow}, {9, 5, kYellow},  {14, 2, kYellow},  // B: stem and first bow
      {15, 2, 0},      {20, 5, 0},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(pixel(p.x, p.y), p.want);
  }
}

TEST_F(WidgetTextTest, DefaultsDrawNothing) {
  EXPECT_TRUE(ok("ui_text").is(ValueKind::Unit));
  ok("ui_text", {num(5), num(5), num(16)});
  ok("ui_text", {num(5), num(5), num(16), text("   ")});
  EXPECT_EQ(lit(), 0);
}

TEST_F(WidgetTextTest, ANumberIsDrawnInItsDisplayForm) {
  ok("ui_text", {num(0), num(0), num(16), num(3)});
  ok("ui_text", {num(32), num(0), num(16), text("3")});
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(x, y), pixel(x + 32, y)) << x << "," << y;
  }
  EXPECT_GT(lit(), 20);
}

TEST_F(WidgetTextTest, WritesTheColourWithoutBlending) {
  ok("set_blend", {num(1)});
  ok("set_alpha", {num(0.3)});
  ok("ui_text", {num(0), num(0), num(10), text("-")});
  ok("set_color", {num(0), num(0), num(255)});
  ok("ui_text", {num(0), num(0), num(10), text("-")});
  EXPECT_EQ(pixel(2, 5), 0x010000ffu);  // replaced, not added
}

TEST_F(WidgetTextTest, NegativeAndHugeSizes) {
  // A negative size mirrors the cell up and to the left of (30, 20).
  ok("ui_text", {num(30), num(20), num(-10), text("-")});
  EXPECT_EQ(pixel(24, 15), kYellow);
  EXPECT_EQ(pixel(28, 15), kYellow);
  EXPECT_EQ(pixel(30, 15), 0u);
  int before = lit();
  ok("ui_text", {num(0), num(0), num(1e300), text("AB")});  // infinite as a 32-bit float
  EXPECT_EQ(lit(), before);
  ok("ui_text", {num(0), num(0), num(1e30), text("W")});  // far away, clipped
  ok("ui_text", {num(-1e30), num(0), num(10), text("a long label")});
}

TEST_F(WidgetTextTest, NumberArgumentsMustConvert) {
  EXPECT_EQ(error("ui_text", {text("abc")}), "cannot convert 'abc' to number");
  EXPECT_EQ(error("ui_text", {num(0), num(0), text("big"), text("AB")}),
            "cannot convert 'big' to number");
  ok("ui_text", {text("4"), text("5"), text("10"), Value::boolean(true)});
  EXPECT_GT(lit(), 0);  // numeric text is a number; the text may be anything
}

}  // namespace
}  // namespace kest
