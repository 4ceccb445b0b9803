// The work of bench/window/depth_scene.kest without the script: 2,000
// translucent depth triangles in blend modes 0..5 and 1,000 depth lines at
// 1360 x 820, flushed with the depth test on, and the tone pass over the
// frame they leave (short runs of many colours that recur from row to row,
// and marked line pixels), with 1, 2 and 8 workers (the argument).
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/draw_list.hpp"
#include "gfx/draw_state.hpp"
#include "gfx/raster.hpp"
#include "gfx/textures.hpp"
#include "gfx/toon.hpp"

namespace {

using namespace kest::gfx;
// The triangle origins are taken mod 1300 and mod 760, so their far corners stay inside this
// frame. For i = 10: origin (70, 710), corners (130, 720) and (90, 765).
constexpr int kWidth = 1360, kHeight = 820;

// Built once, on the first call, by the static's initialiser. Both benchmarks share it, so neither
// timing includes building the list.
const std::vector<DrawItem>& scene_items() {
  static const std::vector<DrawItem> items = [] {
    DrawState state;
    DrawList list;
    int i = 0;
    for (int mode = 0; mode < 6; ++mode) {
      set_blend(state, list, mode);
      set_alpha(state, list, 0.5f);
      // The integer division splits the 2,000 triangles into six runs of 333 or 334. Mode 0 ends
      // at 333, mode 1 at 666 and mode 5 at 2000. i carries on across modes, so every index is
      // drawn exactly once.
      for (int end = (mode + 1) * 2000 / 6; i < end; ++i) {
        const auto x = static_cast<float>((i * 137) % 1300), y = static_cast<float>((i * 71) % 760);
        const Rgb c = pack_rgb((i * 53) % 256, (i * 91) % 256, (i * 29) % 256);
        // The value after the colour steps through 97 values of 0.1, from 0.0 to 9.6.
        list.push_flat_triangle(c, static_cast<float>(i % 97) * 0.1f, x, y, x + 60, y + 10, x + 20,
                                y + 55);
      }
    }
    // Each line takes the next blend mode in turn. Its far end is offset by (400, 230) mod the
    // frame size. For k = 3 it runs from (633, 291) to (1033, 521).
    for (int k = 0; k < 1000; ++k) {
      set_blend(state, list, k % 6);
      list.push_line(0x50A0F0, static_cast<float>(k % 89) * 0.1f,
                     static_cast<float>((k * 211) % 1360), static_cast<float>((k * 97) % 820),
                     static_cast<float>((k * 211 + 400) % 1360),
                     static_cast<float>((k * 97 + 230) % 820));
    }
    return list.take_items();
  }();
  return items;
}

// The flushed frame is rendered once with one worker. The tone pass starts from it, so drawing
// stays out of that timing.
const FrameBuffer& scene_frame() {
  static const FrameBuffer f = [] {
    FrameBuffer out;
    out.resize(kWidth, kHeight);
    DepthBuffer depth;
    kest::host::WorkerPool pool(1);
    // Uses the same items and flags as the timed flush, so the tone pass sees the frame that flush
    // leaves.
    flush_draw_list(scene_items(), out, &depth, true, false, pool);
    return out;
  }();
  return f;
}

void BM_DepthSceneFlush(benchmark::State& state) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  DepthBuffer depth;
  for (auto _ : state) {
    // Clearing the frame to 0 happens with the clock paused, so only the flush is measured.
    state.PauseTiming();
    fill_frame(frame, 0);
    state.ResumeTiming();
    flush_draw_list(scene_items(), frame, &depth, true, false, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}

void BM_DepthSceneTonePass(benchmark::State& state) {
  const ToneRamp ramp = reset_tone_ramp();
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  // The frame is copied once to get its size and buffer; afterwards only the pixels are
  // reassigned.
  FrameBuffer frame = scene_frame();
  for (auto _ : state) {
    state.PauseTiming();
    // The pixels are restored each iteration, so every pass starts from the flushed frame rather
    // than an already toned one.
    frame.pixels = scene_frame().pixels;
    state.ResumeTiming();
    apply_tone_pass(frame, ramp, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  // Each iteration counts 1360 × 820 = 1,115,200 pixels, reported as a rate.
  state.counters["px/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

// Wall time is used, so a gain from 2 or 8 workers shows in Time.
BENCHMARK(BM_DepthSceneFlush)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthSceneTonePass)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
