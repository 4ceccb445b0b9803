// A frame of 200 lit shapes (spheres, tori, capsules, gears, icospheres at
// their default detail), 4 lights and 300 3-D lines at 1360 x 820 with the
// depth test: building the draw list from cached meshes, and the whole frame
// (list plus raster) and the flush alone by worker count. The list lives
// across frames and is emptied by take_items, as the window's list is at
// every present, so its room is what a running program has.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "by_workers.hpp"
#include "gfx/canvas.hpp"
#include "gfx/raster.hpp"
#include "gfx/triangles_3d.hpp"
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
// the script: 20,000 lit, fogged triangles of a waved 100 x 100 grid under 4
// lights, from the world vertices to the pushed items, as draw_triangle_3d
// makes them; the list lives across frames.
void BM_LitTrianglePushes(benchmark::State& state) {
  Camera camera;
  camera.centre_x = kWidth / 2.0f;
  camera.centre_y = kHeight / 2.0f;
  camera.focal = kHeight;
  camera.distance = 9;
  camera.cos_yaw = std::cos(0.3f);
  camera.sin_yaw = std::sin(0.3f);
  camera.cos_pitch = std::cos(0.45f);
  camera.sin_pitch = std::sin(0.45f);
  Scene3d scene;
  scene.lights = {
      make_light(4, -4, 4, 255, 240, 220, 1.1, 0), make_light(-4, -3, -3, 80, 120, 255, 0.8, 20),
      make_light(0, -6, 0, 255, 255, 255, 0.5, 0), make_light(5, -1, -5, 255, 120, 60, 0.7, 14)};
  scene.vertex.ambient = 0.2f;
  scene.fog = make_fog(20, 24, 40, -2, 9);
  auto height = [](float x, float z) {
    return std::sin(x * 1.3f) * 0.3f + std::cos(z * 0.9f) * 0.3f;
  };
  DrawList list;
  for (auto _ : state) {
    for (int j = 0; j < 100; ++j) {
      float z0 = static_cast<float>(j) * 0.12f - 6, z1 = z0 + 0.12f;
      FaceStyle style{
          pack_rgb(80 + static_cast<std::uint32_t>(j), 150, 220 - static_cast<std::uint32_t>(j)),
          false};
      for (int i = 0; i < 100; ++i) {
        float x0 = static_cast<float>(i) * 0.12f - 6, x1 = x0 + 0.12f;
        Vec3 a{x0, height(x0, z0), z0}, b{x1, height(x1, z0), z0};
        Vec3 c{x1, height(x1, z1), z1}, d{x0, height(x0, z1), z1};
        push_lit_triangle_3d(list, camera, scene, style, a, b, c);
        push_lit_triangle_3d(list, camera, scene, style, a, c, d);
      }
    }
    state.counters["items"] = static_cast<double>(list.items.size());
    std::vector<DrawItem> items = list.take_items();
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_LitTrianglePushes)->Unit(benchmark::kMillisecond);

}  // namespace
