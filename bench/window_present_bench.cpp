// Presenting a 1360 x 820 frame through the SDL shell under the dummy video
// driver: texture upload, stretch copy and event pump (goal: under 2 ms).
// The whole present step with an empty frame loop is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "window/pacing.hpp"
#include "window/present.hpp"
#include "window/sdl_shell.hpp"
#include "window/window.hpp"

namespace {

constexpr std::size_t kWidth = 1360;
constexpr std::size_t kHeight = 820;

std::vector<std::uint32_t> test_frame() {
  std::vector<std::uint32_t> frame(kWidth * kHeight);
  // Each pixel is its index times a fixed constant, cut to 32 bits and masked to 24, so the frame
  // is not one flat colour.
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  return frame;
}

void use_dummy_driver() {
  // setenv is POSIX. A driver already named in the environment is kept, and the dummy driver is
  // used only when none is set.
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
}

void BM_WindowShellUpdate1360x820(benchmark::State& state) {
  use_dummy_driver();
  auto made =
      kest::window::open_sdl_shell("bench", kWidth, kHeight, kest::window::windowed_settings());
  // If the shell cannot open, the benchmark is skipped with the shell's own error text.
  if (!made.shell) {
    state.SkipWithError(made.error.c_str());
    return;
  }
  made.shell->set_update_interval(std::chrono::nanoseconds(0));
  auto frame = test_frame();
  for (auto _ : state) {
    auto error = made.shell->update(frame, kWidth, kHeight);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_WindowShellUpdate1360x820)->Unit(benchmark::kMillisecond);

void BM_WindowPresentFrameUncapped(benchmark::State& state) {
  use_dummy_driver();
  // The last argument 1 overwrites any value already set, so this benchmark always runs with the
  // cap at 0.
  setenv("KEST_FPS_CAP", "0", 1);
  kest::window::Window window;
  // open_window hands back an error on failure, and its text is passed on to the skip.
  if (auto error = kest::window::open_window(window, "bench", kWidth, kHeight)) {
    state.SkipWithError(error->c_str());
    return;
  }
  auto frame = test_frame();
  kest::window::FrameMeters meters;
  kest::window::PresentHooks hooks;
  for (auto _ : state) {
    auto outcome = kest::window::present_frame(window, frame, hooks, meters);
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_WindowPresentFrameUncapped)->Unit(benchmark::kMillisecond);

void BM_WindowFrameBlur1360x820(benchmark::State& state) {
  auto frame = test_frame();
  // History starts all white, at the same size as the frame.
  std::vector<std::uint32_t> history(frame.size(), 0xFFFFFF);
  for (auto _ : state) {
    kest::window::apply_frame_blur(frame, history, 0.5f);
    // ClobberMemory keeps the blur's writes from being treated as unused.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WindowFrameBlur1360x820)->Unit(benchmark::kMillisecond);

}  // namespace
