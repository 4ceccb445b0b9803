// The graphics passes at 1360 x 820 with 1, 2 and 8 workers (the argument).
// px/s counts the pixels the pass covers (triangle areas, line lengths or the
// filled rectangle); Time is wall time per pass and CPU the CPU time of all
// threads of the process, so CPU / Time shows how many workers really ran on
// a machine that others share.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "by_workers.hpp"
#include "gfx/contours.hpp"
#include "gfx/draw_state.hpp"
#include "gfx/gradients.hpp"
#include "gfx/lines.hpp"
#include "gfx/raster.hpp"
#include "raster_scenes.hpp"

namespace {

using namespace kest::gfx;
using kest::bench::triangle_scene;
constexpr int kWidth = kest::bench::kSceneWidth, kHeight = kest::bench::kSceneHeight;

// The in-frame area of each triangle: clipped to the frame, then the shoelace.
double covered_pixels(const std::vector<DrawItem>& items) {
  double sum = 0;
  for (const DrawItem& it : items) {
    std::vector<std::pair<double, double>> poly;
    for (int i = 0; i < 3; ++i) poly.push_back({it.v[i].x, it.v[i].y});
    // Keep the side where f(x, y) >= 0 of each frame edge.
    auto clip = [&](auto inside, auto cross) {
      std::vector<std::pair<double, double>> out;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        auto a = poly[i], b = poly[(i + 1) % poly.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) out.push_back(cross(a, b));
      }
      poly = out;
    };
    auto at_x = [](double x) {
      return [x](auto a, auto b) {
        return std::pair{x, a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first)};
      };
    };
    auto at_y = [](double y) {
      return [y](auto a, auto b) {
        return std::pair{a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second), y};
      };
    };
    clip([](auto p) { return p.first >= 0; }, at_x(0));
    clip([](auto p) { return p.first <= kWidth; }, at_x(kWidth));
    clip([](auto p) { return p.second >= 0; }, at_y(0));
    clip([](auto p) { return p.second <= kHeight; }, at_y(kHeight));
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      auto a = poly[i], b = poly[(i + 1) % poly.size()];
      area += a.first * b.second - b.first * a.second;
    }
    sum += std::fabs(area) / 2;
  }
  return sum;
}

void run_flush(benchmark::State& state, const std::vector<DrawItem>& items, bool depth_test,
               bool antialias) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  DepthBuffer depth;
  for (auto _ : state) {
    flush_draw_list(items, frame, depth_test ? &depth : nullptr, true, antialias, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["bands"] = band_count(items, kWidth, kHeight, pool.workers());
  state.counters["px/s"] =
      benchmark::Counter(covered_pixels(items) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FlatOpaqueTriangles(benchmark::State& state) {
  static const auto items = triangle_scene(200, DrawKind::kFlatTriangle, false);
  run_flush(state, items, false, false);
}

void BM_ShadedDepthTriangles(benchmark::State& state) {
  static const auto items = triangle_scene(200, DrawKind::kShadedTriangle, false);
  run_flush(state, items, true, false);
}

void BM_TranslucentTriangles(benchmark::State& state) {
  static const auto items = triangle_scene(200, DrawKind::kFlatTriangle, true);
  run_flush(state, items, false, false);
}

// Full-frame gradients through the banded immediate path.
void run_gradient(benchmark::State& state, bool oklab, bool vertical) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  for (auto _ : state) {
    draw_in_bands(whole_frame(frame), pool, [&](const Canvas& c) {
      fill_gradient_rect(c, FillBlend{0, false, 1.0f}, 0, 0, kWidth, kHeight, oklab, 0xFF2040,
                         0x2040FF, vertical);
    });
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["px/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void BM_GradRectVerticalOklab(benchmark::State& state) { run_gradient(state, true, true); }
void BM_GradRectHorizontalOklab(benchmark::State& state) { run_gradient(state, true, false); }
void BM_GradRectHorizontalChannels(benchmark::State& state) { run_gradient(state, false, false); }

// 2000 anti-aliased draw-list lines in one band per worker (lines alone never
// reach the flush's area threshold, so the band pass is called directly).
void BM_AntialiasedLines(benchmark::State& state) {
  std::vector<DrawItem> items = kest::bench::line_scene();
  double length = 0;
  for (const DrawItem& it : items) {
    length += std::max(std::fabs(it.v[1].x - it.v[0].x), std::fabs(it.v[1].y - it.v[0].y));
  }
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  int per_band =
      (kHeight + static_cast<int>(pool.workers()) - 1) / static_cast<int>(pool.workers());
  for (auto _ : state) {
    raster_band_pass(items, whole_frame(frame), nullptr, per_band, true, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["px/s"] =
      benchmark::Counter(2 * length * state.iterations(), benchmark::Counter::kIsRate);
}

// A busy 3-D frame: 2000 translucent depth triangles (legs of 40 to 160
// pixels) and 1000 depth lines, blend modes cycling, depth test on. The flush
// decides the bands itself; Time is the draw-list part of one frame.
void BM_MixedScene(benchmark::State& state) {
  std::vector<DrawItem> items = kest::bench::mixed_scene();
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  DepthBuffer depth;
  for (auto _ : state) {
    flush_draw_list(items, frame, &depth, true, false, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["bands"] = band_count(items, kWidth, kHeight, pool.workers());
}

// One glyph-sized contour (a 48-pixel ring of 96 points with a hole) filled
// on the calling thread, as text and polygons are.
void BM_FillContoursGlyph(benchmark::State& state) {
  std::vector<Contour> glyph(2);
  for (int i = 0; i <= 64; ++i) {
    float a = static_cast<float>(i) / 64 * 6.2831855f;
    glyph[0].push_back({100 + 24 * std::cos(a), 100 + 24 * std::sin(a)});
    glyph[1].push_back({100 + 12 * std::cos(-a), 100 + 12 * std::sin(-a)});
  }
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  for (auto _ : state) {
    fill_contours(whole_frame(frame), 0xFFFFFF, false, glyph);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["px/s"] = benchmark::Counter(3.14159 * (24 * 24 - 12 * 12) * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FlatOpaqueTriangles)->Apply(kest::bench::by_workers);
BENCHMARK(BM_ShadedDepthTriangles)->Apply(kest::bench::by_workers);
BENCHMARK(BM_TranslucentTriangles)->Apply(kest::bench::by_workers);
BENCHMARK(BM_GradRectVerticalOklab)->Apply(kest::bench::by_workers);
BENCHMARK(BM_GradRectHorizontalOklab)->Apply(kest::bench::by_workers);
BENCHMARK(BM_GradRectHorizontalChannels)->Apply(kest::bench::by_workers);
BENCHMARK(BM_AntialiasedLines)->Apply(kest::bench::by_workers);
BENCHMARK(BM_MixedScene)->Apply(kest::bench::by_workers);
BENCHMARK(BM_FillContoursGlyph)->Unit(benchmark::kMicrosecond);
