// Colour state and 2-D drawing builtins on a small fake window: what each
// setter stores (including the documented spills and clamps) and pixel probes
// of small scenes drawn through the real builtins.
#include <gtest/gtest.h>

#include "gfx/colour.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

// The mark bit on frame pixels. Probes compare against `colour | kMark`, and they mask with
// 0xFFFFFF to ignore it.
constexpr std::uint32_t kMark = gfx::kMarkBit;

class Draw2dBuiltins : public WindowBuiltinsTest {
 protected:
  Draw2dBuiltins() { ok("open_window", {num(64), num(48)}); }

  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  // Counts pixels with any non-zero RGB bits and ignores the mark bit, so a marked black pixel is
  // not counted.
  int count_coloured() {
    auto state = cell().borrow();
    int n = 0;
    for (std::uint32_t p : state->frame.pixels) n += (p & 0xFFFFFF) != 0;
    return n;
  }
};

// Each row is the argument list and the packed 0xRRGGBB stored afterwards. No arguments give
// white, and a missing blue defaults to 255. Fractions truncate (1.9 becomes 1) and negatives
// become 0. A green of 256 carries into the red byte (0x010000) instead of clamping.
TEST_F(Draw2dBuiltins, SetColorTable) {
  struct Row {
    std::initializer_list<double> args;
    std::uint32_t colour;
  } rows[] = {
      {{}, 0xFFFFFF},          {{255, 128}, 0xFF80FF},
      {{0, 256, 0}, 0x010000},  // green spills into red
      {{-20, 0, 0}, 0x000000}, {{1.9, 2.9, 3.9}, 0x010203},
  };
  for (const Row& row : rows) {
    ok("set_color", nums(row.args));
    EXPECT_EQ(colour(), row.colour);
  }
}

TEST_F(Draw2dBuiltins, ColourConversionsAndMixes) {
  // `hsl_color` returns a hex string. With no arguments it uses hue 0, saturation 70 and lightness
  // 50, which is checked against the gfx helper.
  EXPECT_EQ(ok("hsl_color", nums({120, 100, 50})).text(), "#00ff00");
  EXPECT_EQ(ok("hsl_color").text(), gfx::hsl_to_hex_color(0, 70, 50));
  ok("set_color_hsl", nums({120, 100, 50}));
  EXPECT_EQ(colour(), 0x00FF00u);

  // `hsv_to_rgb` returns three 0..255 components. A value above 1 is not clamped, so value 2 gives
  // a red of 510.
  struct Hsv {
    std::initializer_list<double> args;
    double r, g, b;
  } hsv[] = {{{0, 1, 1}, 255, 0, 0},
             {{60, 1, 1}, 255, 255, 0},
             {{300, 1, 1}, 255, 0, 255},
             {{0, 1, 2}, 510, 0, 0}};
  for (const Hsv& row : hsv) {
    Value v = ok("hsv_to_rgb", nums(row.args));
    ASSERT_EQ(v.items().size(), 3u);
    EXPECT_EQ(v.items()[0].num(), row.r);
    EXPECT_EQ(v.items()[1].num(), row.g);
    EXPECT_EQ(v.items()[2].num(), row.b);
  }

  // Halfway from black to white, `lerp_color` gives 127 (0x7F) per channel. No arguments give
  // black, and t = 3 clamps to the end colour.
  ok("lerp_color", nums({0, 0, 0, 255, 255, 255, 0.5}));
  EXPECT_EQ(colour(), 0x7F7F7Fu);
  ok("lerp_color");
  EXPECT_EQ(colour(), 0u);
  ok("lerp_color", nums({0, 0, 0, 255, 255, 255, 3}));  // clamped, no spill
  EXPECT_EQ(colour(), 0xFFFFFFu);

  // `mix_color` at 0.5 gives 99 per channel instead of `lerp_color`'s 127. A first red of 300 is
  // clamped to 255 at t = 0.
  ok("mix_color", nums({0, 0, 0, 255, 255, 255, 0.5}));
  EXPECT_EQ(colour(), 0x636363u);  // (99, 99, 99)
  ok("mix_color", nums({300, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(colour(), 0xFF0000u);
  EXPECT_EQ(error("mix_color", {text("red")}), "cannot convert 'red' to number");
}

TEST_F(Draw2dBuiltins, AlphaBlendAndGradientSpaceStorage) {
  // Alpha and blend mode are stored both in the draw state and in the draw list, and each setter
  // is checked on both copies.
  auto check = [&](float alpha, int blend) {
    auto state = cell().borrow();
    EXPECT_EQ(state->draw.alpha, alpha);
    EXPECT_EQ(state->draw.blend, blend);
    EXPECT_EQ(state->draw_list.alpha, alpha);
    EXPECT_EQ(state->draw_list.blend, blend);
  };
  // `set_alpha` clamps to 0..1. `set_blend` truncates and clamps to 0..255, so 3.9 gives 3 and 300
  // gives 255, and it leaves alpha alone.
  ok("set_alpha", nums({2}));
  check(1.0f, 0);
  ok("set_alpha", nums({-1}));
  check(0.0f, 0);
  ok("set_blend", nums({3.9}));
  check(0.0f, 3);
  ok("set_blend", nums({300}));
  check(0.0f, 255);
  ok("set_blend", nums({1000}));
  check(0.0f, 255);

  // `set_gradient_space` treats 0.4 as off and a missing argument as on.
  ok("set_gradient_space", nums({0.4}));
  EXPECT_FALSE(cell().borrow()->draw.oklab_gradients);
  ok("set_gradient_space");
  EXPECT_TRUE(cell().borrow()->draw.oklab_gradients);
}

TEST_F(Draw2dBuiltins, ClearPaintsAndKeepsTheDrawList) {
  // A line queued before `clear` is still in the list afterwards. `clear` also sets
  // `depth_clear_pending` again after this line resets it.
  cell().borrow_mut()->draw_list.push_line(0xFFFFFF, 1.0f, 0, 0, 5, 5);
  cell().borrow_mut()->depth_clear_pending = false;
  ok("clear", nums({1, 2, 3}));
  EXPECT_EQ(pixel(0, 0), 0x010203u);
  EXPECT_EQ(pixel(63, 47), 0x010203u);
  EXPECT_TRUE(cell().borrow()->depth_clear_pending);
  EXPECT_EQ(cell().borrow()->draw_list.items.size(), 1u);
  // `clear` with no arguments paints black.
  ok("clear");
  EXPECT_EQ(pixel(10, 10), 0u);
}

TEST_F(Draw2dBuiltins, PixelsInsideOnly) {
  // Off-window coordinates are ignored. Fractions truncate, so (2.9, 1.9) lands on (2, 1), and the
  // pixel is written without the mark bit.
  ok("set_color", nums({10, 20, 30}));
  ok("draw_pixel", nums({-1, 0}));
  ok("draw_pixel", nums({64, 0}));
  EXPECT_EQ(count_coloured(), 0);
  ok("draw_pixel", nums({2.9, 1.9}));
  EXPECT_EQ(pixel(2, 1), 0x0A141Eu);  // no mark
  EXPECT_EQ(count_coloured(), 1);
}

// Radius 1 fills the centre and its four neighbours, five pixels in all.
TEST_F(Draw2dBuiltins, FilledCircleOfRadiusOneIsAPlus) {
  ok("draw_filled_circle", nums({10, 10, 1}));
  for (int y = 8; y <= 12; ++y) {
    for (int x = 8; x <= 12; ++x) {
      bool in_plus = (x == 10 && y >= 9 && y <= 11) || (y == 10 && x >= 9 && x <= 11);
      EXPECT_EQ((pixel(x, y) & 0xFFFFFF) != 0, in_plus) << x << "," << y;
    }
  }
  EXPECT_EQ(count_coloured(), 5);
  // Any non-zero blend mode adds, saturating.
  ok("set_color", nums({200, 0, 0}));
  // With blend 4, the red 200 is added onto the white centre; the result stays white because each
  // channel saturates.
  ok("set_blend", nums({4}));
  ok("draw_disc", nums({10, 10, 0}));  // radius 0 draws nothing
  ok("draw_disc", nums({10, 10, 1}));
  EXPECT_EQ(pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Draw2dBuiltins, LinesOverwriteUnlessAntialiased) {
  // Blend 1 does not affect an aliased line: the red overwrites the blue-100 background and is
  // marked. With antialiasing on, the line is added instead, giving 0xFF0064.
  ok("clear", nums({0, 0, 100}));
  ok("set_color", nums({255, 0, 0}));
  ok("set_blend", nums({1}));
  ok("draw_line", nums({0, 5, 20, 5}));
  EXPECT_EQ(pixel(10, 5), 0xFF0000u | kMark);  // overwrites, marked
  ok("clear", nums({0, 0, 100}));
  cell().borrow_mut()->draw.antialias = true;
  ok("line", nums({0, 5, 20, 5}));
  EXPECT_EQ(pixel(10, 5) & 0xFFFFFF, 0xFF0064u);  // added to the blue
  // A far end point is clipped, not walked.
  ok("draw_line", nums({0, 0, 1e12, 1e12}));
  EXPECT_EQ(error("draw_line", {num(0), text("y")}), "cannot convert 'y' to number");
}

TEST_F(Draw2dBuiltins, CirclesAndArcs) {
  // With no radius, the default of 10 inks (42,24) and (32,14) and leaves the centre empty.
  ok("draw_circle", nums({32, 24}));  // radius 10
  EXPECT_NE(pixel(42, 24) & 0xFFFFFF, 0u);
  EXPECT_NE(pixel(32, 14) & 0xFFFFFF, 0u);
  EXPECT_EQ(pixel(32, 24), 0u);
  ok("clear");
  // Angles are radians, so this is a quarter turn from angle 0. It covers (42,24) but not the
  // opposite side at (22,24).
  ok("draw_arc", nums({32, 24, 10, 0, 1.5707964}));  // quarter, downwards in screen y
  EXPECT_NE(pixel(42, 24) & 0xFFFFFF, 0u);
  EXPECT_EQ(pixel(22, 24) & 0xFFFFFF, 0u);
  // A segment count of 4e9 is capped, so the call returns.
  ok("draw_arc", nums({32, 24, 10, 0, 6.3, 4e9}));  // segment count capped
}

TEST_F(Draw2dBuiltins, TrianglesAndPolygons) {
  ok("set_color", nums({0, 255, 0}));
  // `draw_triangle` writes the plain colour without the mark. (19,19) lies past the edge x + y =
  // 20.
  ok("draw_triangle", nums({0, 0, 20, 0, 0, 20}));
  EXPECT_EQ(pixel(2, 2), 0x00FF00u);  // no blending, no mark
  EXPECT_EQ(pixel(19, 19), 0u);
  ok("clear");

  // `draw_poly` takes a flat list of x, y pairs, and its fill is marked. (8,2) is inside the
  // triangle (0,0),(10,0),(10,10), and (2,8) is not.
  ok("draw_poly", {Value::list({num(0), num(0), num(10), num(0), num(10), num(10)})});
  EXPECT_EQ(pixel(8, 2), 0x00FF00u | kMark);
  EXPECT_EQ(pixel(2, 8), 0u);
  ok("clear");
  // A non-list argument or fewer than three points draws nothing. A non-numeric coordinate does
  // not stop the polygon from drawing.
  ok("draw_poly", {num(5)});
  ok("draw_poly", {Value::list({num(1), num(2), num(3)})});
  EXPECT_EQ(count_coloured(), 0);
  ok("draw_poly", {Value::list({num(0), num(0), text("x"), num(5), num(10), num(10)})});
  EXPECT_GT(count_coloured(), 0);
}

TEST_F(Draw2dBuiltins, Gradients) {
  // With only a rectangle, the default gradient runs from white at the top to black at the bottom;
  // x = 10 is past the right edge.
  ok("grad_rect", nums({0, 0, 10, 40}));  // white at the top to black at the bottom
  std::uint32_t top = pixel(5, 0) & 0xFF, bottom = pixel(5, 39) & 0xFF;
  EXPECT_GT(top, 240u);
  EXPECT_LT(bottom, 15u);
  EXPECT_EQ(pixel(10, 5), 0u);
  ok("clear");
  // Eleven arguments: the rectangle, then a red and a blue colour, then 0. The probes show red on
  // the left and blue on the right.
  ok("grad_rect", nums({0, 0, 40, 10, 255, 0, 0, 0, 0, 255, 0}));  // red left to blue right
  std::uint32_t left = pixel(0, 5), right = pixel(39, 5);
  EXPECT_GT(gfx::red_of(left), 240u);
  EXPECT_LT(gfx::blue_of(left), 40u);  // OKLab mixing near t = 0
  EXPECT_GT(gfx::blue_of(right), 240u);
  EXPECT_LT(gfx::red_of(right), 40u);
  // Alpha 0 draws nothing.
  ok("clear");
  ok("set_alpha", nums({0}));
  ok("grad_rect", nums({0, 0, 40, 10}));
  EXPECT_EQ(count_coloured(), 0);
  ok("set_alpha", nums({1}));

  // Three vertices, each given as x, y and RGB: red at (0,0), green at (40,0) and blue at (0,40).
  ok("grad_triangle", nums({0, 0, 255, 0, 0, 40, 0, 0, 255, 0, 0, 40, 0, 0, 255}));
  EXPECT_GT(gfx::red_of(pixel(1, 1)), 200u);
  EXPECT_GT(gfx::green_of(pixel(37, 1)), 150u);
  EXPECT_GT(gfx::blue_of(pixel(1, 37)), 150u);
}

TEST_F(Draw2dBuiltins, BigGradientIsTheSameInBands) {
  // A 640 by 400 window makes the rectangle large. The builtin must match a single direct
  // `fill_gradient_rect` call pixel for pixel, with the same fractional origin, alpha, gradient
  // blend and colours 0xFF0A00 and 0x005AFF.
  ok("open_window", {num(640), num(400)});
  ok("set_alpha", nums({0.7}));
  ok("grad_rect", nums({-3.5, 1.25, 600, 380, 255, 10, 0, 0, 90, 255, 0}));
  std::vector<std::uint32_t> banded = cell().borrow()->frame.pixels;
  ok("clear");
  {
    auto state = cell().borrow_mut();
    gfx::fill_gradient_rect(gfx::whole_frame(state->frame), state->draw.gradient_blend(), -3.5f,
                            1.25f, 600, 380, true, 0xFF0A00, 0x005AFF, false);
  }
  EXPECT_EQ(cell().borrow()->frame.pixels, banded);
}

TEST_F(Draw2dBuiltins, SceneThroughAScript) {
  // A whole script run through the interpreter. Calling `tone_ramp_clear` before `present` leaves
  // the probed colours unmapped. (32,31) lies just outside radius 6 and shows the blue-40
  // background, 0x28.
  EXPECT_EQ(run(R"(
bind start = do {
  clear(0, 0, 40)
  set_color(255, 255, 0)
  draw_filled_circle(32, 24, 6)
  set_color(255, 0, 0)
  draw_pixel(0, 0)
  tone_ramp_clear()
  present()
}
)"),
            "");
  EXPECT_EQ(pixel(32, 24), 0xFFFF00u);
  EXPECT_EQ(pixel(32, 31), 0x000028u);
  EXPECT_EQ(pixel(0, 0), 0xFF0000u);
  // The fake host records the presented frame, and its first pixel is the red dot drawn at (0,0).
  EXPECT_EQ(fakes_.last_record().last_frame.at(0), 0xFF0000u);
}

}  // namespace
}  // namespace kest
