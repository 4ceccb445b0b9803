// Texture and vector-pattern builtins through the window service: pixels of
// the stated textures, argument failures that draw nothing, pattern items on
// the draw list, and every name of a pattern routing to the same routine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/names.hpp"
#include "gfx/colour.hpp"
#include "gfx/textures_2d.hpp"
#include "gfx/vector_patterns.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

class TexturesBuiltins : public WindowBuiltinsTest {
 protected:
  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  std::vector<gfx::DrawItem> items() { return cell().borrow()->draw_list.items; }
  void clear_items() { cell().borrow_mut()->draw_list.items.clear(); }
};

TEST_F(TexturesBuiltins, GradientAndCheckerboardPixels) {
  ok("open_window", nums({100, 1}));
  ok("tex_gradient", nums({0, 0, 100, 1}));
  EXPECT_EQ(pixel(0, 0), 0x252525u);   // 37
  EXPECT_EQ(pixel(99, 0), 0xD7D7D7u);  // 215

  ok("open_window", nums({256, 256}));
  ok("tex_checkerboard");
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(pixel(32, 0), 0x000000u);
  EXPECT_EQ(pixel(255, 255), 0xFFFFFFu);
}

TEST_F(TexturesBuiltins, PaletteByDisplayFormAndSilentFreqMap) {
  ok("open_window", nums({16, 16}));
  ok("tex_ripple", {num(0), num(0), num(16), num(16), num(10), num(0.5), num(0.5), num(0),
                    Value::list({num(1)})});
  std::uint32_t listed = pixel(3, 5);
  ok("tex_ripple",
     {num(0), num(0), num(16), num(16), num(10), num(0.5), num(0.5), num(0), text("rainbow")});
  EXPECT_EQ(pixel(3, 5), listed);  // "[1]" is no preset: the default palette

  std::vector<std::uint32_t> before = cell().borrow()->frame.pixels;
  ok("tex_freq_map", nums({0, 0, 16, 16}));  // no FFT yet: all levels 0
  EXPECT_EQ(cell().borrow()->frame.pixels, before);
}

TEST_F(TexturesBuiltins, BadNumbersFailBeforeDrawing) {
  ok("open_window", nums({8, 8}));
  EXPECT_EQ(error("tex_checkerboard", {num(0), num(0), num(8), num(8), text("x")}),
            "cannot convert 'x' to number");
  EXPECT_EQ(pixel(0, 0), 0u);
  EXPECT_EQ(error("vtex_star", {num(0), num(0), num(0), num(1), num(0), num(0), num(0), num(0),
                                num(1), text("x")}),
            "cannot convert 'x' to number");
  EXPECT_TRUE(items().empty());
  // A huge texture finishes at once: only the frame's pixels are visited.
  ok("tex_mandelbrot", nums({0, 0, 1e10, 1e10}));
}

TEST_F(TexturesBuiltins, TexturesWithoutAWindowDrawNothing) {
  ok("tex_noise");
  ok("tex_voronoi");
  EXPECT_TRUE(cell().borrow()->frame.pixels.empty());
}

TEST_F(TexturesBuiltins, PatternsPushLineItems) {
  ok("open_window", nums({64, 48}));
  ok("set_camera_pos", nums({0, 0, 0}));
  ok("vtex_grid", nums({0, 0, 0, 1, 0, 0, 0, 1, 0}));  // a vertical grid, all in view
  EXPECT_EQ(items().size(), 22u);
  clear_items();
  ok("vtex_star", nums({0, 0, 0, 1, 0, 0, 0, 1, 0, 2}));
  std::vector<gfx::DrawItem> star = items();
  ASSERT_EQ(star.size(), 4u);
  for (const gfx::DrawItem& item : star) EXPECT_EQ(item.kind, gfx::DrawKind::kLine);
  clear_items();
  // Counts: -3 and NaN act as 0, 2.9 as 2; text "2" is read as a number.
  ok("vtex_star", nums({0, 0, 0, 1, 0, 0, 0, 1, 0, -3}));
  ok("vtex_star",
     {num(0), num(0), num(0), num(1), num(0), num(0), num(0), num(1), num(0), num(std::nan(""))});
  EXPECT_TRUE(items().empty());
  ok("vtex_star", nums({0, 0, 0, 1, 0, 0, 0, 1, 0, 2.9}));
  EXPECT_EQ(items().size(), 4u);
  clear_items();
  // A huge count stops at the per-call cap.
  ok("vtex_spiral", nums({0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 3, 1e12}));
  EXPECT_LE(items().size(), gfx::kMaxPatternSegments);
}

TEST_F(TexturesBuiltins, EveryNameRoutesToTheSameRoutine) {
  ok("open_window", nums({64, 48}));
  ok("set_camera_pos", nums({0, 0, 0}));
  ValueList args = nums({0, 0, 0, 1, 0, 0, 0, 1, 0});
  std::size_t names = 0;
  for (const BuiltinNameRow& row : all_builtin_names()) {
    std::string_view english = builtin_name(row.id);
    if (english.substr(0, 5) != "vtex_") continue;
    clear_items();
    ok(english, args);
    std::vector<gfx::DrawItem> expected = items();
    ASSERT_FALSE(expected.empty()) << english;
    clear_items();
    ok(row.name, args);
    std::vector<gfx::DrawItem> got = items();
    ASSERT_EQ(got.size(), expected.size()) << row.name;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].colour, expected[k].colour) << row.name;
      EXPECT_EQ(got[k].sort_depth, expected[k].sort_depth) << row.name;
    }
    ++names;
  }
  EXPECT_EQ(names, 15u * 12u);
}

}  // namespace
}  // namespace kest
