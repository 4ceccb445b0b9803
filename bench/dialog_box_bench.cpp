// The dialog box drawn once per frame at 1360 x 820: a full default box
// (720 x 150) of three lines of text in DejaVu at its fixed 22 px, glyph
// outlines warm, with the layout built anew each time as in a running game.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gfx/dialog_box.hpp"
#include "gfx/dialog_box_draw.hpp"
#include "gfx/vector_font.hpp"

namespace {

using namespace kest::gfx;

class BenchDir {
 public:
  BenchDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kest-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~BenchDir() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path previous_, path_;
};

void DialogDrawFullPage(benchmark::State& state) {
  BenchDir dir;
  VFont font = std::move(
      std::get<VFont>(load_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, 0)));
  FrameBuffer frame;
  frame.resize(1360, 820);
  DialogBox box = DialogBox::set_text(
      "The gate is sealed, {n}Captain{/}. The {p}old key{/} lies somewhere below the "
      "{i}flooded archive{/}, past the second bridge and the hall of echoes. Hurry now.",
      32);
  box.advance_page();
  DialogLook look;
  look.font = &font;
  DialogClock clock = [] { return 0.5; };
  for (auto _ : state) {
    draw_dialog_box(whole_frame(frame), box, {40, 600, 720, 150}, look, clock);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(DialogDrawFullPage)->Unit(benchmark::kMicrosecond);

}  // namespace
