// Vector text, screenshots and frame recording at 1360 x 820, on the script
// thread alone (no worker pool is involved).
//  - TextWarm: 2,000 DejaVu glyphs at 14 px per frame (20 lines of 100), outline
//    cache warm; filled hard-edged (the default), filled anti-aliased, stroked.
//  - FontCold: load the font and draw its first line, from nothing (every glyph
//    from the font, cache files written) and again with the cache files present.
//  - Screenshot / RecordFrame: one call each, files written to a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/frame_recording.hpp"
#include "gfx/text_draw.hpp"
#include "gfx/vector_font.hpp"
#include "bench_dir.hpp"

namespace {

using namespace kest::gfx;
using kest::bench::BenchDir;
constexpr int kWidth = 1360, kHeight = 820;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string line_of(int n, int seed) {
  static const std::string pool =
      "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS "
      "0123456789";
  std::string s;
  for (int i = 0; i < n; ++i) s += pool[static_cast<std::size_t>(i * 7 + seed) % pool.size()];
  return s;
}

VFont load_dejavu() { return std::move(std::get<VFont>(load_font(kDejaVu, false, 0))); }

enum Style { kFillHard = 0, kFillAa = 1, kStroke = 2 };

void TextWarm(benchmark::State& state) {
  BenchDir dir;
  VFont font = load_dejavu();
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  Canvas canvas = whole_frame(frame);
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i) lines.push_back(line_of(100, i));
  auto style = static_cast<Style>(state.range(0));
  auto draw = [&] {
    for (int i = 0; i < 20; ++i) {
      float y = 10.0f + 18.0f * static_cast<float>(i);
      if (style == kStroke) {
        stroke_text(canvas, font, lines[static_cast<std::size_t>(i)], 10, y, 14, 0xFFFFFF, false,
                    false);
      } else {
        fill_text(canvas, font, lines[static_cast<std::size_t>(i)], 10, y, 14, 0xFFFFFF,
                  style == kFillAa, false);
      }
    }
  };
  draw();  // warm the caches
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  state.counters["glyphs/s"] = benchmark::Counter(2000.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(TextWarm)->Arg(kFillHard)->Arg(kFillAa)->Arg(kStroke)->Unit(benchmark::kMillisecond);

void FontCold(benchmark::State& state) {
  BenchDir dir;
  bool with_files = state.range(0) != 0;
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  std::string line = line_of(60, 3);
  if (with_files) {
    VFont font = load_dejavu();
    fill_text(whole_frame(frame), font, line, 10, 10, 14, 0xFFFFFF, false, false);
  }
  for (auto _ : state) {
    if (!with_files) {
      state.PauseTiming();
      std::filesystem::remove_all("cache");
      state.ResumeTiming();
    }
    VFont font = load_dejavu();
    fill_text(whole_frame(frame), font, line, 10, 10, 14, 0xFFFFFF, false, false);
    benchmark::DoNotOptimize(font.face_opens());
  }
}
BENCHMARK(FontCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

FrameBuffer test_frame() {
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      frame.pixels[static_cast<std::size_t>(y * kWidth + x)] =
          static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
          static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
          static_cast<std::uint32_t>((x ^ y) & 0xFF);
    }
  }
  return frame;
}

void Screenshot(benchmark::State& state) {
  BenchDir dir;
  FrameBuffer frame = test_frame();
  for (auto _ : state) benchmark::DoNotOptimize(save_screenshot(frame, "bench", 1));
}
BENCHMARK(Screenshot)->Unit(benchmark::kMillisecond);

void RecordFrame(benchmark::State& state) {
  BenchDir dir;
  FrameBuffer frame = test_frame();
  FrameRecorder rec;
  for (auto _ : state) {
    rec.count = 0;  // overwrite one file: measures the call, not the disk filling up
    benchmark::DoNotOptimize(record_frame(rec, frame));
  }
}
BENCHMARK(RecordFrame)->Unit(benchmark::kMillisecond);

}  // namespace
