// `present`: the end of every frame. The window engine runs the steps in
// their order (reports, flush, post chain, frame blur, window update, mouse
// and focus); this file supplies the graphics side of them and does the
// interpreter's bookkeeping: the previous button state, the frame count and
// the per-frame step of every service.
#include <chrono>

#include "builtins/post/post_run.hpp"
#include "builtins/window/window_family.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/draw_state.hpp"
#include "host/workers.hpp"
#include "window/meters.hpp"
#include "window/present.hpp"

namespace kest::builtins {
namespace {

// Rasterises the frame's draw list when it holds items; the sort and the
// rasterisation go to their phase slots.
void flush_draw_list(WindowState& state, window::FrameMeters& meters) {
  gfx::DepthBuffer* depth = state.depth_test ? &state.depth : nullptr;
  auto times = gfx::flush_pending(state.draw_list, state.draw, state.frame, depth,
                                  state.depth_clear_pending, host::shared_workers());
  if (!times) return;
  meters.phases.record(window::Phase::sort, std::chrono::nanoseconds(times->sort_ns));
  meters.phases.record(window::Phase::flush, std::chrono::nanoseconds(times->raster_ns));
}

// The post chain, unless `flush_post` ran it earlier in this frame.
void run_post_chain(WindowState& state) {
  if (!state.post_already_run) run_window_post_passes(state);
  state.post_already_run = false;
}

}  // namespace

CallResult present_builtin(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  window::FrameMeters& meters = window::thread_frame_meters();
  window::PresentOutcome outcome;
  {
    auto state = window_cell(in).borrow_mut();
    WindowState& s = *state;
    window::PresentHooks hooks;
    hooks.flush = [&] { flush_draw_list(s, meters); };
    hooks.post = [&] { run_post_chain(s); };
    hooks.input = [&] {
      if (s.input_step) s.input_step(s);
    };
    outcome = window::present_frame(s.window, s.frame.pixels, hooks, meters);
    if (outcome.error) return Flow::error(std::move(*outcome.error));
    s.mouse_was_down = outcome.left_was_down;
  }
  in.frame_count += 1;
  in.services.frame();
  return Value::unit();
}

}  // namespace kest::builtins
