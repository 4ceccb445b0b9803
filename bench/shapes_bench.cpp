// A frame of 200 lit shapes (spheres, tori, capsules, gears, icospheres at
// their default detail), 4 lights and 300 3-D lines at 1360 x 820 with the
// depth test: building the draw list from cached meshes, and the whole frame
// (list plus raster) by worker count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/lines_3d.hpp"
#include "gfx/raster.hpp"
#include "gfx/shape_draw.hpp"
#include "gfx/shape_meshes.hpp"
#include "host/workers.hpp"

namespace {

using namespace kest::gfx;

constexpr int kWidth = 1360, kHeight = 820;
// The shape is kNames[i % 5], so the order of these names decides the layout.
const char* const kNames[] = {"sphere", "torus", "capsule", "gear", "icosphere"};

// The setup is built outside the timed loop, so its constructor is never measured. The cache and
// the placed mesh persist across iterations.
struct SceneSetup {
  Camera camera;
  Scene3d scene;
  ShapeMeshCache cache;
  Mesh placed;
  SceneSetup() {
    camera.centre_x = kWidth / 2.0f;
    camera.centre_y = kHeight / 2.0f;
    camera.focal = 600;
    camera.distance = 14;
    for (int i = 0; i < 4; ++i) {
      scene.lights.push_back(
          make_light(std::cos(i * 1.6) * 6, -4, std::sin(i * 1.6) * 6, 1, 0.9, 0.8, 1, 0));
    }
  }
};

// Pushes 200 shapes on a 20 x 10 grid and 300 vertical segments on a circle of radius 8. placed is
// copied from the unit mesh before each place_mesh.
void build_frame(SceneSetup& s, DrawList& list) {
  ShapeDrawStyle style;
  for (int i = 0; i < 200; ++i) {
    const Mesh* unit = s.cache.get(kNames[i % 5], 0, 0, 0);
    s.placed.positions = unit->positions;
    s.placed.triangles = unit->triangles;
    s.placed.edges = unit->edges;
    ShapeTransform t;
    t.x = static_cast<float>(i % 20) - 9.5f;
    t.y = static_cast<float>(i / 20) - 4.5f;
    t.z = static_cast<float>(i % 7) * 0.3f;
    t.sx = t.sy = t.sz = 0.4f;
    t.ry = static_cast<float>(i) * 0.1f;
    place_mesh(s.placed, t);
    draw_mesh_lit(list, s.camera, s.scene, style, s.placed, 0);
  }
  for (int i = 0; i < 300; ++i) {
    float a = static_cast<float>(i) * 0.021f;
    push_segment_3d(list, s.camera, 0xFFFFFF, {std::cos(a) * 8, -5, std::sin(a) * 8},
                    {std::cos(a) * 8, 5, std::sin(a) * 8});
  }
}

void BM_ShapeSceneDrawList(benchmark::State& state) {
  SceneSetup setup;
  for (auto _ : state) {
    // A fresh list each iteration means every pass also pays for the list's storage growing from
    // empty.
    DrawList list;
    build_frame(setup, list);
    benchmark::DoNotOptimize(list.items.data());
    // The counter holds the item count of the last iteration.
    state.counters["items"] = static_cast<double>(list.items.size());
  }
}
BENCHMARK(BM_ShapeSceneDrawList)->Unit(benchmark::kMillisecond);

void BM_ShapeSceneFrame(benchmark::State& state) {
  // The benchmark argument is the worker count.
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  SceneSetup setup;
  FrameBuffer frame;
  frame.resize(kWidth, kHeight);
  DepthBuffer depth;
  for (auto _ : state) {
    DrawList list;
    build_frame(setup, list);
    flush_draw_list(list.take_items(), frame, &depth, true, false, pool);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
// With MeasureProcessCPUTime and UseRealTime, Time is wall time and CPU covers all the process's
// threads, so CPU / Time shows how many workers actually ran.
BENCHMARK(BM_ShapeSceneFrame)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
