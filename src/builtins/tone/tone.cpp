// Tone-ramp builtins: the stops, the Bezier pre-curve, the soft range and the
// smooth flag that the tone pass of the post chain reads at the next present.
// Numbers are read (and may fail) before the window state is borrowed.
#include <cstdint>

#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/textures.hpp"

namespace kest::builtins {
namespace {

CallResult tone_stop(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float position = a.f32(0, 0), level = a.f32(1, 1);
  if (a.failed()) return a.take_failure();
  gfx::add_tone_stop(window_cell(in).borrow_mut()->tone_ramp, position, level);
  return Value::unit();
}

CallResult tone_ramp_clear(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  gfx::clear_tone_stops(window_cell(in).borrow_mut()->tone_ramp);
  return Value::unit();
}

// Stops, curve switch, soft range and smooth flag return to their defaults;
// the curve's control values stay as the last `tone_bezier` left them.
CallResult tone_ramp_reset(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  gfx::ToneRamp fresh = gfx::reset_tone_ramp();
  auto state = window_cell(in).borrow_mut();
  gfx::ToneRamp& ramp = state->tone_ramp;
  ramp.stops = std::move(fresh.stops);
  ramp.bezier = fresh.bezier;
  ramp.softness = fresh.softness;
  ramp.highlight_keep = fresh.highlight_keep;
  ramp.smooth = fresh.smooth;
  return Value::unit();
}

CallResult tone_bezier(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float c1 = a.f32(0, 1.0 / 3.0), c2 = a.f32(1, 2.0 / 3.0);
  if (a.failed()) return a.take_failure();
  gfx::set_tone_bezier(window_cell(in).borrow_mut()->tone_ramp, c1, c2);
  return Value::unit();
}

CallResult tone_bezier_off(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  gfx::set_tone_bezier_off(window_cell(in).borrow_mut()->tone_ramp);
  return Value::unit();
}

CallResult tone_soft(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float low = a.f32(0, 0.32), high = a.f32(1, 0.65);
  if (a.failed()) return a.take_failure();
  gfx::set_tone_soft(window_cell(in).borrow_mut()->tone_ramp, low, high);
  return Value::unit();
}

CallResult tone_smooth(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double flag = a.number(0, 0);
  if (a.failed()) return a.take_failure();
  gfx::set_tone_smooth(window_cell(in).borrow_mut()->tone_ramp, flag);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kToneBuiltins[] = {
    {BuiltinId::tone_bezier, tone_bezier},
    {BuiltinId::tone_bezier_off, tone_bezier_off},
    {BuiltinId::tone_ramp_clear, tone_ramp_clear},
    {BuiltinId::tone_ramp_reset, tone_ramp_reset},
    {BuiltinId::tone_smooth, tone_smooth},
    {BuiltinId::tone_soft, tone_soft},
    {BuiltinId::tone_stop, tone_stop},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> tone_builtins() { return kToneBuiltins; }

}  // namespace kest::builtins
