// The orb builtins through the interpreter: argument positions and
// defaults, the spiral-count and colour limits, the frame size that bounds
// the particles, and conversion failures that draw nothing.
#include <gtest/gtest.h>

#include "gfx/colour.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

class OrbsBuiltins : public WindowBuiltinsTest {
 protected:
  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  std::vector<gfx::DrawItem> take() { return cell().borrow_mut()->draw_list.take_items(); }
};

TEST_F(OrbsBuiltins, ShellCountAndColour) {
  ok("orb_shell");
  std::vector<gfx::DrawItem> items = take();
  ASSERT_EQ(items.size(), 2u * 10u * 96u);
  EXPECT_EQ(items[0].colour, gfx::pack_rgb(128, 128, 130));  // 230, 230, 235 at f = 0.557
  // Count at position 6 (fraction dropped, limited to 1..48); colour at 7..9
  // limited to 0..255.
  ok("orb_shell", nums({0, 0, 0, 1, 0, 0, 2.9, 300, -4, 100}));
  items = take();
  ASSERT_EQ(items.size(), 2u * 2u * 96u);
  EXPECT_EQ(items[0].colour, gfx::pack_rgb(142, 0, 55));
  ok("orb_shell", nums({0, 0, 0, 1, 0, 0, 1e12}));
  EXPECT_EQ(take().size(), 2u * 48u * 96u);
  ok("orb_shell", {num(0), num(0), num(0), num(1), num(0), num(0), text("-3")});
  EXPECT_EQ(take().size(), 2u * 96u);
  // The radius (position 3) and the centre move the pole.
  ok("orb_shell", nums({1, 0, 0, 2, 0, 0, 1}));
  items = take();
  EXPECT_FLOAT_EQ(items[0].v[0].x, 960.0f + 216.0f);
  EXPECT_FLOAT_EQ(items[0].v[0].y, 540.0f + 432.0f);
}

TEST_F(OrbsBuiltins, ParticlesNeedAFrame) {
  ok("orb_particles");  // no window yet: a 0 x 0 frame holds no dot
  EXPECT_TRUE(take().empty());
  ok("open_window", {num(1920), num(1080), text("orbs")});
  ok("orb_particles");
  EXPECT_EQ(take().size(), 160u);
  // Count at position 4, time at 5, colour at 6..8.
  ok("orb_particles", nums({0, 0, 0, 1, 0, 0, 255, 0, 0}));
  std::vector<gfx::DrawItem> items = take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].colour, gfx::pack_rgb(126, 0, 0));
  ok("orb_particles", nums({0, 0, 0, 1, 9999, 2.5}));
  EXPECT_EQ(take().size(), 4000u);
}

TEST_F(OrbsBuiltins, ConversionFailuresDrawNothing) {
  EXPECT_EQ(error("orb_shell", {num(0), num(0), num(0), text("big")}),
            "cannot convert 'big' to number");
  EXPECT_EQ(error("orb_particles", {num(0), num(0), num(0), num(1), num(5), text("late")}),
            "cannot convert 'late' to number");
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace kest
