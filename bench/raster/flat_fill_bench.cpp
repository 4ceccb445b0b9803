// The flat fill side by side with cairo's image backend without
// anti-aliasing: the same 3,010 triangles of a 1360 x 820 frame (10 large,
// 3,000 small) on the calling thread, one fill per triangle. The ratio of the
// two times is the figure to watch (bench/run-raster-bench prints it).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>

#include "gfx/canvas.hpp"
#include "gfx/shapes2d.hpp"
#include "raster_scenes.hpp"

namespace {

using kest::bench::flat_fill_scene;
using kest::bench::kSceneHeight;
using kest::bench::kSceneWidth;

void BM_FlatFillKest(benchmark::State& state) {
  const auto triangles = flat_fill_scene();
  kest::gfx::FrameBuffer frame;
  frame.resize(kSceneWidth, kSceneHeight);
  const kest::gfx::Canvas canvas = kest::gfx::whole_frame(frame);
  for (auto _ : state) {
    for (const auto& t : triangles) {
      kest::gfx::fill_triangle_2d(canvas, t.colour, t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
    }
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_FlatFillKest)->Unit(benchmark::kMillisecond);

void BM_FlatFillCairo(benchmark::State& state) {
  const auto triangles = flat_fill_scene();
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSceneWidth, kSceneHeight),
      cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  for (auto _ : state) {
    for (const auto& t : triangles) {
      cairo_set_source_rgb(cr.get(), ((t.colour >> 16) & 0xFF) / 255.0,
                           ((t.colour >> 8) & 0xFF) / 255.0, (t.colour & 0xFF) / 255.0);
      cairo_move_to(cr.get(), t.x[0], t.y[0]);
      cairo_line_to(cr.get(), t.x[1], t.y[1]);
      cairo_line_to(cr.get(), t.x[2], t.y[2]);
      cairo_close_path(cr.get());
      cairo_fill(cr.get());
    }
    cairo_surface_flush(surface.get());
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface.get()));
  }
  state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_FlatFillCairo)->Unit(benchmark::kMillisecond);

}  // namespace
