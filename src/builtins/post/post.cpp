// Frame, depth and post-processing builtins: early flushes of the draw list
// (with or without the post chain), the depth test and its clearing, line
// antialiasing and the blending colour space, ambient occlusion,
// outline, bloom, anti-aliasing and shadow-smoothing settings, the frame
// trail and the line hue cycle; depth of field and screen distortion change
// the frame at once. Every arm reads all its numbers before it borrows the
// window state, so a failed conversion changes nothing.
#include <chrono>
#include <cstdint>
#include <vector>

#include "builtins/family.hpp"
#include "builtins/post/post_run.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/depth_of_field.hpp"
#include "gfx/distortion.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/draw_state.hpp"
#include "gfx/post_chain.hpp"
#include "gfx/textures.hpp"
#include "host/workers.hpp"
#include "window/meters.hpp"
#include "window/window.hpp"

namespace kest::builtins {
namespace {

// The draw-list flush at the start of present: only a list with items is
// drawn (and consumes the depth-clear request); its sort and rasterisation go
// to their phase slots.
void flush_now(WindowState& s) {
  gfx::DepthBuffer* depth = s.depth_test ? &s.depth : nullptr;
  auto times = gfx::flush_pending(s.draw_list, s.draw, s.frame, depth, s.depth_clear_pending,
                                  host::shared_workers());
  if (!times) return;
  window::FrameMeters& meters = window::thread_frame_meters();
  meters.phases.record(window::Phase::sort, std::chrono::nanoseconds(times->sort_ns));
  meters.phases.record(window::Phase::flush, std::chrono::nanoseconds(times->raster_ns));
}

CallResult render_3d(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  flush_now(*window_cell(in).borrow_mut());
  return Value::unit();
}

// Flushes and runs the chain now, whether or not anything was drawn; the
// next present shows the frame without running the chain again.
CallResult flush_post(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  flush_now(*state);
  run_window_post_passes(*state);
  state->post_already_run = true;
  return Value::unit();
}

CallResult clear_depth(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  window_cell(in).borrow_mut()->depth_clear_pending = true;
  return Value::unit();
}

CallResult set_depth_test(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  bool on = a.flag(0, true);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->depth_test = on;
  return Value::unit();
}

// On above one half (not truncated, unlike the other switches).
CallResult set_antialias(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  bool on = a.number(0, 1) > 0.5;
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.antialias = on;
  return Value::unit();
}

CallResult get_antialias(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::boolean(window_cell(in).borrow()->draw.antialias);
}

CallResult set_color_space(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  bool linear = a.flag(0, false);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.linear_light = linear;
  return Value::unit();
}

CallResult set_ssao(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float strength = a.f32(0, 0.35), radius = a.f32(1, 6), range = a.f32(2, 12);
  if (a.failed()) return a.take_failure();
  gfx::set_ssao(window_cell(in).borrow_mut()->post, strength, radius, range);
  return Value::unit();
}

CallResult toon_outlines(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float width = a.f32(0, 0);
  double colour = a.number(1, 0);
  float threshold = a.f32(2, 0.05);
  if (a.failed()) return a.take_failure();
  gfx::set_toon_outlines(window_cell(in).borrow_mut()->post, width, colour, threshold);
  return Value::unit();
}

CallResult set_bloom(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float strength = a.f32(0, 0.45), threshold = a.f32(1, 0.74);
  if (a.failed()) return a.take_failure();
  gfx::set_bloom(window_cell(in).borrow_mut()->post, strength, threshold);
  return Value::unit();
}

CallResult set_fxaa(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double on = a.number(0, 1);
  if (a.failed()) return a.take_failure();
  gfx::set_fxaa(window_cell(in).borrow_mut()->post, on);
  return Value::unit();
}

CallResult shadow_smooth(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double amount = a.number(0, 0);
  if (a.failed()) return a.take_failure();
  gfx::set_shadow_smooth(window_cell(in).borrow_mut()->tone_ramp, amount);
  return Value::unit();
}

// Switching the trail off also gives its history's memory back.
CallResult set_frame_blur(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double strength = a.number(0, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  window::set_frame_blur(state->window, strength);
  if (state->window.frame_blur <= 0) std::vector<std::uint32_t>().swap(state->window.blur_history);
  return Value::unit();
}

CallResult set_line_hue_cycle(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double speed = a.number(0, 0);
  if (a.failed()) return a.take_failure();
  gfx::set_line_hue_cycle_state(speed);
  return Value::unit();
}

// Needs the depth buffer of a depth-tested flush of this frame's size;
// otherwise the frame is left as it is.
CallResult depth_of_field(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float focus = a.f32(0, 30), range = a.f32(1, 60);
  double radius = a.number(2, 3);
  float fringe = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::apply_depth_of_field(state->frame, state->depth, radius, focus, range, fringe,
                            host::shared_workers());
  return Value::unit();
}

// The time goes to the distort phase also when nothing was done.
CallResult screen_distort(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float amount = a.f32(0, 8), time = a.f32(1, 0);
  double step = a.number(2, 1);
  if (a.failed()) return a.take_failure();
  std::int64_t ns = 0;
  {
    auto state = window_cell(in).borrow_mut();
    ns = gfx::apply_screen_distort(state->frame, state->distort_scratch, step, amount, time,
                                   host::shared_workers());
  }
  window::thread_frame_meters().phases.record(window::Phase::distort, std::chrono::nanoseconds(ns));
  return Value::unit();
}


// clang-format off
constexpr BuiltinEntry kPostBuiltins[] = {
    {BuiltinId::clear_depth, clear_depth},
    {BuiltinId::depth_of_field, depth_of_field},
    {BuiltinId::flush_post, flush_post},
    {BuiltinId::get_antialias, get_antialias},
    {BuiltinId::render_3d, render_3d},
    {BuiltinId::screen_distort, screen_distort},
    {BuiltinId::set_antialias, set_antialias},
    {BuiltinId::set_bloom, set_bloom},
    {BuiltinId::set_color_space, set_color_space},
    {BuiltinId::set_depth_test, set_depth_test},
    {BuiltinId::set_frame_blur, set_frame_blur},
    {BuiltinId::set_fxaa, set_fxaa},
    {BuiltinId::set_line_hue_cycle, set_line_hue_cycle},
    {BuiltinId::set_ssao, set_ssao},
    {BuiltinId::shadow_smooth, shadow_smooth},
    {BuiltinId::toon_outlines, toon_outlines},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> post_builtins() { return kPostBuiltins; }

}  // namespace kest::builtins
