// The post-processing passes at 1360 x 820 with 1, 2 and 8 workers (the
// argument), each on a rendered scene: shaded triangles at many depths over
// a background at +infinity, with some marked 2-D lines. Each iteration
// starts from the same frame (restored outside the timing). px/s counts frame
// pixels; Time is wall time per pass and CPU the CPU time of all threads, so
// CPU / Time shows how many workers really ran on a shared machine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gfx/ambient_occlusion.hpp"
#include "gfx/bloom.hpp"
#include "gfx/depth_of_field.hpp"
#include "gfx/distortion.hpp"
#include "gfx/fxaa.hpp"
#include "gfx/lines.hpp"
#include "gfx/outlines.hpp"
#include "gfx/post_chain.hpp"
#include "gfx/raster.hpp"
#include "gfx/toon.hpp"

namespace {

using namespace kest::gfx;
constexpr int kWidth = 1360, kHeight = 820;

// Pairs the rendered colours with the depth that the flush filled. The depth passes read depth
// from here, while colour comes from the per-iteration copy.
struct Scene {
  FrameBuffer frame;
  DepthBuffer depth;
};

// Built once, on first use, and shared by every benchmark in this file.
const Scene& scene() {
  static const Scene s = [] {
    Scene out;
    out.frame.resize(kWidth, kHeight);
    // A vertical gradient. Row 0 is (40, 60, 200). Row 819 gives 819 × 150 / 820 = 149, so (189,
    // 60, 51).
    for (int y = 0; y < kHeight; ++y) {
      const std::uint32_t sky = pack_rgb(40 + static_cast<std::uint32_t>(y) * 150 / kHeight, 60,
                                         200 - static_cast<std::uint32_t>(y) * 150 / kHeight);
      std::fill_n(out.frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, kWidth, sky);
    }
    // A fixed seed gives the same scene on every run.
    std::mt19937 rng(5);
    // Positions reach 100 px past each edge, so some triangles are clipped.
    std::uniform_real_distribution<float> ux(-100, kWidth + 100), uy(-100, kHeight + 100),
        size(40, 360), ud(2, 60);
    DrawList list;
    for (int i = 0; i < 160; ++i) {
      const float x = ux(rng), y = uy(rng), s = size(rng), d = ud(rng);
      // The low 24 bits of one draw give the colour.
      const Rgb c = static_cast<Rgb>(rng()) & 0xFFFFFF;
      // The depth rises by 3 per vertex and the colours are XORed, so each triangle varies across
      // its surface.
      const ScreenVertex v[3] = {{x, y, d, c},
                                 {x + s, y + s * 0.2f, d + 3, c ^ 0x3F7F00},
                                 {x + s * 0.3f, y + s, d + 6, c ^ 0x00407F}};
      list.push_polygon_fan(v, false, 3);
    }
    kest::host::WorkerPool pool(1);
    flush_draw_list(list.take_items(), out.frame, &out.depth, true, false, pool);
    const Canvas canvas = whole_frame(out.frame);
    // The lines are drawn after the flush, straight onto the canvas. Their endpoints continue the
    // same random sequence.
    for (int i = 0; i < 60; ++i) {
      raster_line_2d(canvas, 0xFFFFFF, ux(rng), uy(rng), ux(rng), uy(rng));
    }
    return out;
  }();
  return s;
}

// The ambient occlusion and outline values match BM_AmbientOcclusion and BM_Outlines.
PostSettings everything_on() {
  PostSettings s;
  set_ssao(s, 0.35f, 6, 12);
  set_toon_outlines(s, 1.5f, 0x101820, 0.5f);
  set_bloom(s, 0.45f, 0.74f);
  set_fxaa(s, 1);
  return s;
}

// Runs pass(frame, pool) on a fresh copy of the scene each iteration.
template <typename Pass>
void run_pass(benchmark::State& state, Pass&& pass) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  FrameBuffer frame = scene().frame;
  for (auto _ : state) {
    state.PauseTiming();
    frame.pixels = scene().frame.pixels;
    state.ResumeTiming();
    pass(frame, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["px/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void BM_TonePass(benchmark::State& state) {
  const ToneRamp ramp = reset_tone_ramp();
  // The ramp is built before run_pass, so its setup is not timed.
  run_pass(state, [&](FrameBuffer& f, auto& pool) { apply_tone_pass(f, ramp, pool); });
}

void BM_AmbientOcclusion(benchmark::State& state) {
  run_pass(state, [&](FrameBuffer& f, auto& pool) {
    apply_ambient_occlusion(f, scene().depth, 0.35f, 6, 12, pool);
  });
}

void BM_Outlines(benchmark::State& state) {
  run_pass(state, [&](FrameBuffer& f, auto& pool) {
    paint_depth_outlines(f, scene().depth, 1.5f, 0x101820, 0.5f, pool);
  });
}

void BM_BloomExtract(benchmark::State& state) {
  run_pass(state, [&](FrameBuffer& f, auto& pool) {
    // DoNotOptimize keeps the returned planes, which are otherwise discarded, from being elided.
    benchmark::DoNotOptimize(bloom_extract(f, 0.5f, pool));
  });
}

void BM_BloomBlur(benchmark::State& state) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  // Extracted once, outside the timing. p is reset from planes each iteration, so every blur
  // starts from the unblurred extract.
  const BloomPlanes planes = bloom_extract(scene().frame, 0.5f, pool);
  BloomPlanes p = planes;
  for (auto _ : state) {
    state.PauseTiming();
    p = planes;
    state.ResumeTiming();
    bloom_blur_plane(p.red, pool);
    bloom_blur_plane(p.green, pool);
    bloom_blur_plane(p.blue, pool);
    benchmark::DoNotOptimize(p.blue.values.data());
  }
  state.counters["px/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void BM_BloomComposite(benchmark::State& state) {
  // Blurred planes are prepared with one worker outside the timing. Only the composite uses the
  // range(0) workers.
  kest::host::WorkerPool setup(1);
  BloomPlanes planes = bloom_extract(scene().frame, 0.5f, setup);
  bloom_blur_plane(planes.red, setup);
  bloom_blur_plane(planes.green, setup);
  bloom_blur_plane(planes.blue, setup);
  run_pass(state, [&](FrameBuffer& f, auto& pool) { bloom_composite(f, planes, 0.45f, pool); });
}

void BM_Bloom(benchmark::State& state) {
  // Extraction, blur and composite run in one call, for comparison with the three benchmarks
  // above.
  run_pass(state, [&](FrameBuffer& f, auto& pool) { apply_bloom(f, 0.45f, 0.5f, pool); });
}

void BM_Fxaa(benchmark::State& state) {
  run_pass(state, [&](FrameBuffer& f, auto& pool) { apply_fxaa(f, pool); });
}

void BM_DepthOfFieldRadius3(benchmark::State& state) {
  run_pass(state, [&](FrameBuffer& f, auto& pool) {
    apply_depth_of_field(f, scene().depth, 3, 20, 30, 0, pool);
  });
}

void BM_ScreenDistort(benchmark::State& state) {
  // Declared outside run_pass, so the same vector is handed to every iteration.
  std::vector<std::uint32_t> scratch;
  run_pass(state,
           [&](FrameBuffer& f, auto& pool) { apply_screen_distort(f, scratch, 1, 8, 1.5f, pool); });
}

void BM_ScreenDistortBlock4(benchmark::State& state) {
  std::vector<std::uint32_t> scratch;
  // Identical to BM_ScreenDistort except that the second argument is 4 instead of 1.
  run_pass(state,
           [&](FrameBuffer& f, auto& pool) { apply_screen_distort(f, scratch, 4, 8, 1.5f, pool); });
}

// Ambient occlusion, outlines, tone, bloom and FXAA together.
void BM_WholeChain(benchmark::State& state) {
  // The settings and ramp are built once, before the timed loop.
  const PostSettings settings = everything_on();
  const ToneRamp ramp = reset_tone_ramp();
  run_pass(state, [&](FrameBuffer& f, auto& pool) {
    run_post_passes(f, scene().depth, settings, ramp, pool);
  });
}

// Registers a benchmark with 1, 2 and 8 workers, in milliseconds of wall time.
#define POST_BENCH(name) \
  BENCHMARK(name)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()

POST_BENCH(BM_TonePass);
POST_BENCH(BM_AmbientOcclusion);
POST_BENCH(BM_Outlines);
POST_BENCH(BM_BloomExtract);
POST_BENCH(BM_BloomBlur);
POST_BENCH(BM_BloomComposite);
POST_BENCH(BM_Bloom);
POST_BENCH(BM_Fxaa);
POST_BENCH(BM_DepthOfFieldRadius3);
POST_BENCH(BM_ScreenDistort);
POST_BENCH(BM_ScreenDistortBlock4);
POST_BENCH(BM_WholeChain);

}  // namespace
