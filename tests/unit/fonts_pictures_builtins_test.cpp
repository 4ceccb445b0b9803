// Font, picture, SVG and simulation drawing builtins on a small fake window:
// pixel probes of what they draw, what they push to the draw list, and the
// SVG writer's failure, which the golden cases cannot reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Runs the test in a fresh working directory (fonts write their glyph cache
// files relative to it), removed at the end.
class ScratchDir {
 public:
  ScratchDir() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "kest-draw-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    fs::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
};

class DrawingBuiltins : public WindowBuiltinsTest {
 protected:
  DrawingBuiltins() { ok("open_window", {num(64), num(48)}); }

  int count_coloured() {
    auto state = cell().borrow();
    int n = 0;
    for (std::uint32_t p : state->frame.pixels) n += (p & 0xFFFFFF) != 0;
    return n;
  }
  std::size_t draw_items() { return cell().borrow()->draw_list.items.size(); }
  void clear_frame() {
    auto state = cell().borrow_mut();
    std::fill(state->frame.pixels.begin(), state->frame.pixels.end(), 0u);
    state->draw_list.items.clear();
  }

  ScratchDir scratch_;
};

TEST_F(DrawingBuiltins, FontTextDrawsOnlyForAKnownFontAndAPositiveSize) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  double font = ok("font_load", {text(kDejaVu)}).num();
  ASSERT_EQ(font, 0);
  ok("set_color", {num(255), num(255), num(255)});
  struct Row {
    const char* builtin;
    double font, size;
    bool draws;
  } rows[] = {
      {"font_text", 0, 24, true},       {"font_text_fill", 0, 24, true},
      {"font_text", 0, 0, false},       {"font_text_fill", 0, -3, false},
      {"font_text_fill", 1, 24, false}, {"font_text", -1, 24, false},
  };
  for (bool antialias : {false, true}) {
    ok("set_font_antialias", {num(antialias ? 1 : 0)});
    for (const Row& row : rows) {
      clear_frame();
      ok(row.builtin, {num(row.font), num(4), num(4), num(row.size), text("Hg")});
      EXPECT_EQ(count_coloured() > 0, row.draws) << row.builtin << " size " << row.size;
    }
  }
  EXPECT_EQ(draw_items(), 0u);  // straight into the frame, nothing for the flush
}

TEST_F(DrawingBuiltins, FontText3dPushesLinesAndHatching) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ok("font_load", {text(kDejaVu)});
  auto push = [&](double size, double hatch) {
    clear_frame();
    ok("font_text_3d", {num(0), num(0), num(0), num(0), num(1), num(0), num(0), num(0), num(1),
                        num(0), num(size), text("O"), num(hatch)});
    return draw_items();
  };
  std::size_t outline = push(1, 0);
  EXPECT_GT(outline, 0u);
  // "O" has two filled spans on most scan lines: three lines give up to six.
  std::size_t hatched = push(1, 3);
  EXPECT_GT(hatched, outline);
  EXPECT_LE(hatched, outline + 6);
  EXPECT_EQ(push(0, 3), 0u);
  EXPECT_EQ(count_coloured(), 0);
}

TEST_F(DrawingBuiltins, ImageDrawScalesAndBlends) {
  double pic = ok("image_new", {num(2), num(2)}).num();
  ok("image_set_pixel", {num(pic), num(0), num(0), num(10), num(0), num(0)});
  ok("image_set_pixel", {num(pic), num(1), num(0), num(20), num(0), num(0)});
  ok("image_set_pixel", {num(pic), num(0), num(1), num(30), num(0), num(0), num(0)});
  ok("image_set_pixel", {num(pic), num(1), num(1), num(255), num(0), num(0), num(128)});
  {
    auto state = cell().borrow_mut();
    std::fill(state->frame.pixels.begin(), state->frame.pixels.end(), 0x640000u);
  }
  ok("image_draw", {num(pic), num(-1), num(2), num(4), num(4)});
  // Each source pixel fills a 2 x 2 block; the left column lies off the frame.
  const std::uint32_t mixed = (100 * 127 + 255 * 128) / 255;
  const std::uint32_t want[4][3] = {{0x0A0000, 0x140000, 0x140000},
                                    {0x0A0000, 0x140000, 0x140000},
                                    {0x640000, mixed << 16, mixed << 16},
                                    {0x640000, mixed << 16, mixed << 16}};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(i, 2 + j), want[j][i]) << i << "," << j;
  }
  EXPECT_EQ(pixel(3, 2), 0x640000u);
  EXPECT_EQ(pixel(0, 1), 0x640000u);
  EXPECT_EQ(pixel(0, 6), 0x640000u);
}

TEST_F(DrawingBuiltins, LiquidDrawPaintsCellsInsideTheFrame) {
  ok("liquid_new", {num(2), num(2)});
  ok("liquid_draw", {num(0), num(-8), num(-8), num(0)});
  EXPECT_EQ(count_coloured(), 0);
  ok("liquid_draw", {num(0), num(60), num(44), num(3)});
  EXPECT_EQ(pixel(60, 44), 0x05060Eu);
  EXPECT_EQ(pixel(63, 47), 0x05060Eu);
  EXPECT_EQ(pixel(59, 44), 0u);
  EXPECT_EQ(count_coloured(), 16);  // 4 x 4 of the 6 x 6 cells fit
  clear_frame();
  ok("liquid_draw", {num(7)});  // no such grid
  EXPECT_EQ(count_coloured(), 0);
}

TEST_F(DrawingBuiltins, LiquidDrawSurfaceFillsTheVisibleCells) {
  ok("liquid_new", {num(8), num(8)});
  {
    // Looking down on the origin from above the x-z plane, centred in the frame.
    auto state = cell().borrow_mut();
    state->camera.centre_x = 32;
    state->camera.centre_y = 24;
    state->camera.focal = 40;
    state->camera.cos_pitch = std::cos(0.6f);
    state->camera.sin_pitch = std::sin(0.6f);
  }
  ok("liquid_draw_surface", {num(0), num(0)});
  int plane = count_coloured();
  EXPECT_GT(plane, 0);
  clear_frame();
  ok("liquid_draw_surface", {num(3)});
  EXPECT_EQ(count_coloured(), 0);
  ok("liquid_draw_surface", {num(0), num(1)});
  EXPECT_GT(count_coloured(), 0);
  EXPECT_EQ(draw_items(), 0u);
}

TEST_F(DrawingBuiltins, SparkleDrawsStarsOnlyWhenAsked) {
  ok("set_color", {num(255), num(255), num(255)});
  ok("sparkle", {num(0), num(0), num(64), num(48), num(0)});
  EXPECT_EQ(count_coloured(), 0);
  ok("sparkle", {num(0), num(0), num(64), num(48), num(10), num(0.3)});
  EXPECT_GT(count_coloured(), 0);
}

TEST_F(DrawingBuiltins, SvgEndFailureKeepsTheRecordingOpen) {
  fs::create_directory("taken.svg");  // a folder where the file should go
  ok("svg_begin", {text("taken.svg"), num(10), num(10)});
  ok("svg_circle", {num(1), num(2)});
  std::string message = error("svg_end");
  EXPECT_EQ(message.rfind("svg_end: ", 0), 0u) << message;
  fs::remove("taken.svg");
  ok("svg_end");
  ASSERT_TRUE(fs::is_regular_file("taken.svg"));
  EXPECT_NE(std::ifstream("taken.svg").peek(), EOF);
  ok("svg_end");  // nothing open: nothing to do
}

}  // namespace
}  // namespace kest
