// A frame of 200 lit shapes (spheres, tori, capsules, gears, icospheres at
// their default detail), 4 lights and 300 3-D lines at 1360 x 820 with the
// depth test: building the draw list from cached meshes, and the whole frame
// (list plus raster) and the flush alone by worker count. The list lives
// across frames and is emptied by take_items, as the window's list is at
// every present, so its room is what a running program has.
#include <benchmark/benchmark.h>

#include <vector>

#include "by_workers.hpp"
#include "gfx/canvas.hpp"
#include "gfx/raster.hpp"
#include "host/workers.hpp"
#include "raster_scenes.hpp"

namespace {

using namespace kest::gfx;
using kest::bench::ShapeScene;
constexpr int kWidth = kest::bench::kSceneWidth, kHeight = kest::bench::kSceneHeight;

void BM_ShapeSceneDrawList(benchmark::State& state) {
  ShapeScene setup;
  DrawList list;
  for (auto _ : state) {
    setup.build(list);
    benchmark::DoNotOptimize(list.items.data());
    state.counters["items"] = static_cast<double>(list.items.size());
    std::vector<DrawItem> items = list.take_items();
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_ShapeSceneDrawList)->Unit(benchmark::kMillisecond);

void BM_ShapeSceneFrame(benchmark::State& state) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  ShapeScene setup;
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  DepthBuffer depth;
  DrawList list;
  for (auto _ : state) {
    setup.build(list);
    flush_draw_list(list.take_items(), frame, &depth, true, false, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_ShapeSceneFrame)->Apply(kest::bench::by_workers);

// The flush alone (sort and raster) of one frame's prebuilt items.
void BM_ShapeSceneFlush(benchmark::State& state) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  ShapeScene setup;
  DrawList list;
  setup.build(list);
  const std::vector<DrawItem> items = list.take_items();
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  DepthBuffer depth;
  for (auto _ : state) {
    flush_draw_list(items, frame, &depth, true, false, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_ShapeSceneFlush)->Apply(kest::bench::by_workers);

// The pushes of the lit window scene (bench/window/lit_scene.kest) without
// the script, from the world vertices to the pushed items, as
// draw_triangle_3d makes them; the list lives across frames.
void BM_LitTrianglePushes(benchmark::State& state) {
  const kest::bench::LitGridScene setup;
  DrawList list;
  for (auto _ : state) {
    setup.build(list);
    state.counters["items"] = static_cast<double>(list.items.size());
    std::vector<DrawItem> items = list.take_items();
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_LitTrianglePushes)->Unit(benchmark::kMillisecond);

}  // namespace
