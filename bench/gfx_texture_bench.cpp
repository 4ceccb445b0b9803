// Each procedural texture over a full 1360 x 820 frame, and the default
// vector patterns pushed onto a draw list. Textures run on the script
// thread only (one worker), as the builtins do; px/s counts frame pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "builtins/math/noise.hpp"
#include "gfx/textures_2d.hpp"
#include "gfx/vector_patterns.hpp"

namespace {

using namespace kest::gfx;
constexpr int kWidth = 1360, kHeight = 820;
// A rectangle that covers the whole frame, so each paint writes every pixel.
constexpr TextureRect kFull{0, 0, kWidth, kHeight};

// The frame is not cleared between iterations, since each paint covers kFull. Items processed
// counts 1,115,200 pixels per iteration, giving pixels per second.
template <typename Paint>
void run_texture(benchmark::State& state, Paint paint) {
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  for (auto _ : state) {
    paint(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_TexCheckerboard(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_checkerboard(f, kFull, 8, 0xFFFFFF, 0); });
}
void BM_TexGradient(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_gradient(f, kFull, 30, {0, 0, 0}, {1, 1, 1}); });
}
void BM_TexNoise(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) {
    // The noise function is passed as a pointer.
    paint_noise(f, kFull, 4, 4, 0, "rainbow", &kest::fbm_value_noise_2d);
  });
}
void BM_TexRipple(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_ripple(f, kFull, 10, 0.5f, 0.5f, 0, "ocean"); });
}
void BM_TexVoronoi(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_voronoi(f, kFull, 16, 42, "rainbow"); });
}
void BM_TexJulia(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_julia(f, kFull, -0.7, 0.27, 64, "neon"); });
}
void BM_TexMandelbrot(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_mandelbrot(f, kFull, 1, -0.5, 0, 64, "psychedelic"); });
}
void BM_TexSpiral(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_spiral(f, kFull, 5, 8, 0, "rainbow"); });
}
void BM_TexHalftone(benchmark::State& s) {
  run_texture(s, [](FrameBuffer& f) { paint_halftone(f, kFull, 0.05f, 0, "rainbow"); });
}
void BM_TexFreqMap(benchmark::State& s) {
  std::vector<float> bands(32);
  // The bands ramp evenly from 0 (k = 0) to 1 (k = 31).
  for (std::size_t k = 0; k < bands.size(); ++k) bands[k] = static_cast<float>(k) / 31.0f;
  // The bands are captured by reference and built outside the timing.
  run_texture(s, [&](FrameBuffer& f) { paint_freq_map(f, kFull, bands, 0, 0.3f, "rainbow"); });
}
BENCHMARK(BM_TexCheckerboard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexRipple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexVoronoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexJulia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexMandelbrot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexSpiral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexFreqMap)->Unit(benchmark::kMillisecond);

// The default hyperbolic web (900 segments) and tessellation (700) pushed
// through the near clip and projection onto a draw list.
void BM_VtexDefaults(benchmark::State& state) {
  // The list, camera and pattern frame are built once and reused by every iteration.
  DrawList list;
  Camera camera;
  PatternFrame frame;
  for (auto _ : state) {
    // Emptying the items makes each iteration push onto an empty list. The sink is rebuilt each
    // time over the same list.
    list.items.clear();
    DrawListSink sink(list, camera, frame);
    draw_vtex_hyperbolic(sink, HyperbolicArgs{});
    draw_vtex_tessellated(sink, TessellatedArgs{});
    benchmark::DoNotOptimize(list.items.data());
  }
  // 1600 is the web's 900 segments plus the tessellation's 700.
  state.SetItemsProcessed(state.iterations() * 1600);
}
BENCHMARK(BM_VtexDefaults)->Unit(benchmark::kMicrosecond);

}  // namespace
