// The widget fills of bench/window/dashboard.kest without the script, one
// frame's worth per iteration at 1360 x 820: 30 VU meters of 32 bars (960
// thin rectangles) and 40 chamfered panels with their headers, each shape
// through the anti-aliased contour fill.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gfx/widget_bars.hpp"
#include "gfx/widget_geometry.hpp"
#include "gfx/widget_panels.hpp"

namespace {

using namespace kest::gfx;

FrameBuffer dashboard_frame() {
  FrameBuffer f;
  f.resize(1360, 820);
  fill_frame(f, 0x18202E);
  return f;
}

void BM_DashboardVuMeters(benchmark::State& state) {
  FrameBuffer frame = dashboard_frame();
  std::vector<std::vector<float>> banks;
  for (int k = 0; k < 30; ++k) {
    std::vector<float> levels;
    for (int i = 0; i < 32; ++i) levels.push_back(0.5f + 0.5f * std::sin(k * 1.7f + i * 0.37f));
    banks.push_back(levels);
  }
  for (auto _ : state) {
    for (int k = 0; k < 30; ++k) {
      const float x = 18 + static_cast<float>(k % 8) * 168, y = 40 + (2 + k / 8) * 162.0f;
      draw_widget_geometry(whole_frame(frame),
                           build_vu_meter(x, y, 140, 60, banks[k], 0x3FA7FF, 0xFF5A3C), false);
    }
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}

void BM_DashboardPanels(benchmark::State& state) {
  FrameBuffer frame = dashboard_frame();
  for (auto _ : state) {
    for (int k = 0; k < 40; ++k) {
      const float x = 8 + static_cast<float>(k % 8) * 168, y = 8 + static_cast<float>(k / 8) * 162;
      draw_widget_geometry(whole_frame(frame),
                           build_panel_widget(x, y, 160, 154, 10, 0x3FA7FF, 0x101822), false);
    }
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}

BENCHMARK(BM_DashboardVuMeters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardPanels)->Unit(benchmark::kMillisecond);

}  // namespace
