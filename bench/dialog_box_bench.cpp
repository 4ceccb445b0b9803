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
#include "bench_dir.hpp"

namespace {

using namespace kest::gfx;
using kest::bench::BenchDir;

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
