// The present builtin at 1360 x 820 on SDL's dummy video driver, through the
// interpreter's window service: an empty frame, and the depth scene of
// bench/window/depth_scene.kest (2,000 translucent depth triangles and 1,000
// depth lines, blend modes cycling 0..5, depth test on). The scene's items
// are pushed as the depth_triangle and depth_line builtins push them; the
// flush runs on the process's worker pool.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "builtins/registry.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/canvas.hpp"
#include "gfx/draw_state.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"

namespace {

using kest::Interpreter;
using kest::Value;
using kest::builtins::WindowState;

bool open_scene_window(Interpreter& in, benchmark::State& state) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("KEST_FPS_CAP", "0", 1);
  kest::CallResult r =
      kest::timed_call(in, "open_window", {Value::number(1360), Value::number(820)});
  if (!r.ok()) {
    state.SkipWithError(r.flow().message.c_str());
    return false;
  }
  return true;
}

void present(Interpreter& in) {
  kest::CallResult r = kest::timed_call(in, "present", {});
  benchmark::DoNotOptimize(r.ok());
}

// The items of one frame of the scene, pushed the way the builtins push them.
void push_scene(WindowState& s) {
  kest::gfx::fill_frame(s.frame, 0);
  s.depth_clear_pending = true;
  int i = 0;
  for (int mode = 0; mode < 6; ++mode) {
    kest::gfx::set_blend(s.draw, s.draw_list, mode);
    kest::gfx::set_alpha(s.draw, s.draw_list, 0.5f);
    for (int end = (mode + 1) * 2000 / 6; i < end; ++i) {
      float x = static_cast<float>((i * 137) % 1300);
      float y = static_cast<float>((i * 71) % 760);
      s.draw.colour = kest::gfx::pack_rgb((i * 53) % 256, (i * 91) % 256, (i * 29) % 256);
      s.draw_list.push_flat_triangle(s.draw.colour, static_cast<float>(i % 97) * 0.1f, x, y, x + 60,
                                     y + 10, x + 20, y + 55);
    }
  }
  for (int k = 0; k < 1000; ++k) {
    kest::gfx::set_blend(s.draw, s.draw_list, k % 6);
    float x = static_cast<float>((k * 211) % 1360);
    float y = static_cast<float>((k * 97) % 820);
    s.draw_list.push_line(s.draw.colour, static_cast<float>(k % 89) * 0.1f, x, y,
                          static_cast<float>((k * 211 + 400) % 1360),
                          static_cast<float>((k * 97 + 230) % 820));
  }
}

void BM_BuiltinEmptyPresent(benchmark::State& state) {
  Interpreter in(&kest::builtins::library());
  if (!open_scene_window(in, state)) return;
  for (auto _ : state) present(in);
}
BENCHMARK(BM_BuiltinEmptyPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuiltinDepthScenePresent(benchmark::State& state) {
  Interpreter in(&kest::builtins::library());
  if (!open_scene_window(in, state)) return;
  kest::builtins::window_cell(in).borrow_mut()->depth_test = true;
  for (auto _ : state) {
    push_scene(*kest::builtins::window_cell(in).borrow_mut());
    present(in);
  }
}
BENCHMARK(BM_BuiltinDepthScenePresent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
