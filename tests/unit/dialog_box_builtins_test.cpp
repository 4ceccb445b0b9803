// Dialog box builtins on a small fake window: the continue marker follows
// the run's own clock, vector-font text follows the additive blend mode,
// and the style colours a script sets reach the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/host_io.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr std::uint32_t kMark = 0x01000000;

class DialogBoxBuiltins : public WindowBuiltinsTest {
 protected:
  DialogBoxBuiltins() : previous_(fs::current_path()) {
    // Fonts write their glyph cache files relative to the working directory.
    std::string pattern = (fs::temp_directory_path() / "kest-dialog-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::current_path(dir_);
    ok("open_window", {num(200), num(100)});
  }
  ~DialogBoxBuiltins() override {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(dir_, ec);
  }

  int count(std::uint32_t word) {
    auto state = cell().borrow();
    int n = 0;
    for (std::uint32_t p : state->frame.pixels) n += p == word;
    return n;
  }

  fs::path previous_, dir_;
};

// The box (0, 0, 200, 100): the marker triangle holds the pixel (174, 80).
TEST_F(DialogBoxBuiltins, MarkerBlinksOnTheRunsClock) {
  ok("dialog_show", {text("hi")});
  ok("dialog_advance");
  struct Case {
    double seconds;  // since the run began; the marker shows while sin(3 t) > 0
    bool marker;
  } cases[] = {{0.52, true}, {1.57, false}, {2.62, true}};
  for (const Case& c : cases) {
    in_.start_time = unix_time_seconds() - c.seconds;
    ok("dialog_draw", {num(0), num(0), num(200), num(100)});
    EXPECT_EQ(pixel(174, 80), (c.marker ? 0x00D2FFu : 0x0A1018u) | kMark) << c.seconds;
  }
}

TEST_F(DialogBoxBuiltins, FontTextColoursAndBlendMode) {
  ASSERT_EQ(ok("font_load", {text(kDejaVu)}).num(), 0);
  ok("dialog_color", {num(2), num(0), num(0), num(255)});
  ok("dialog_show", {text("{p}HH")});
  ok("dialog_advance");
  ok("dialog_draw", {num(0), num(0), num(200), num(100), num(0)});
  EXPECT_GT(count(0x0000FF | kMark), 10);
  // Additive: the text is added to the panel.
  ok("set_blend", {num(1)});
  ok("clear", {num(0), num(0), num(0)});
  ok("dialog_draw", {num(0), num(0), num(200), num(100), num(0.9)});
  EXPECT_EQ(count(0x0000FF | kMark), 0);
  EXPECT_GT(count(0x0A10FF | kMark), 10);
}

}  // namespace
}  // namespace kest
