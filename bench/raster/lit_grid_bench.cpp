// The flush of the lit window scene's 20,000 triangles (sort and raster with
// the depth test) by worker count, without the script that pushes them.
#include <benchmark/benchmark.h>

#include <vector>

#include "by_workers.hpp"
#include "gfx/canvas.hpp"
#include "gfx/raster.hpp"
#include "host/workers.hpp"
#include "raster_scenes.hpp"

namespace {

using namespace kest::gfx;

void BM_LitGridFlush(benchmark::State& state) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  const kest::bench::LitGridScene setup;
  DrawList list;
  setup.build(list);
  const std::vector<DrawItem> items = list.take_items();
  FrameBuffer frame;
  frame.resize(kest::bench::kSceneWidth, kest::bench::kSceneHeight);
  DepthBuffer depth;
  for (auto _ : state) {
    flush_draw_list(items, frame, &depth, true, false, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_LitGridFlush)->Apply(kest::bench::by_workers);

}  // namespace
