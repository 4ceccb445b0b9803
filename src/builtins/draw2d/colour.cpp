// Colour and blending state builtins: the current colour (plain, HSL,
// interpolated, OKLab-mixed), the persistent alpha and blend mode that the
// draw list stamps on new items, the gradient colour space, the HSL and HSV
// conversions offered to scripts, and `clear`.
#include "gfx/colour.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/canvas.hpp"
#include "gfx/draw_state.hpp"

namespace kest::builtins {
namespace {

// Channels as set_color and clear take them: each limited to the unsigned
// 32-bit range and shifted into place without limiting to 255.
struct SpillRgb {
  double r, g, b;
  gfx::Rgb packed() const { return gfx::pack_rgb_u32(r, g, b); }
};

CallResult set_color(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  SpillRgb c{a.number(0, 255), a.number(1, 255), a.number(2, 255)};
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.colour = c.packed();
  return Value::unit();
}

CallResult set_color_hsl(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double h = a.number(0, 0), s = a.number(1, 70), l = a.number(2, 50);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.colour = gfx::hsl_to_rgb(h, s, l);
  return Value::unit();
}

CallResult hsl_color(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double h = a.number(0, 0), s = a.number(1, 70), l = a.number(2, 50);
  if (a.failed()) return a.take_failure();
  return Value::str(gfx::hsl_to_hex_color(h, s, l));
}

CallResult hsv_to_rgb(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double h = a.number(0, 0), s = a.number(1, 1), v = a.number(2, 1);
  if (a.failed()) return a.take_failure();
  auto rgb = gfx::hsv_to_rgb(h, s, v);
  return Value::list({Value::number(rgb[0]), Value::number(rgb[1]), Value::number(rgb[2])});
}

CallResult lerp_color(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double r0 = a.number(0, 0), g0 = a.number(1, 0), b0 = a.number(2, 0);
  double r1 = a.number(3, 255), g1 = a.number(4, 255), b1 = a.number(5, 255);
  double t = a.number(6, 0);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.colour = gfx::lerp_color(r0, g0, b0, r1, g1, b1, t);
  return Value::unit();
}

CallResult mix_color(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::Rgb first = gfx::pack_rgb(a.channel(0, 0), a.channel(1, 0), a.channel(2, 0));
  gfx::Rgb second = gfx::pack_rgb(a.channel(3, 255), a.channel(4, 255), a.channel(5, 255));
  float t = a.f32(6, 0.5);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.colour = gfx::mix_color_oklab(first, second, t);
  return Value::unit();
}

CallResult set_alpha(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float alpha = a.f32(0, 1.0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::set_alpha(state->draw, state->draw_list, alpha);
  return Value::unit();
}

CallResult set_blend(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double mode = a.number(0, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::set_blend(state->draw, state->draw_list, mode);
  return Value::unit();
}

CallResult set_gradient_space(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  bool oklab = a.flag(0, true);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.oklab_gradients = oklab;
  return Value::unit();
}

// Paints the whole frame and asks the next flush to clear the depth buffer;
// items already in the draw list are still drawn at the next present.
CallResult clear(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  SpillRgb c{a.number(0, 0), a.number(1, 0), a.number(2, 0)};
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::fill_frame(state->frame, c.packed());
  state->depth_clear_pending = true;
  state->drawn_segments.clear();
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kColourBuiltins[] = {
    {BuiltinId::gfx_color, set_color},
    {BuiltinId::gfx_fill, clear},
    {BuiltinId::hsl_color, hsl_color},
    {BuiltinId::hsv_to_rgb, hsv_to_rgb},
    {BuiltinId::lerp_color, lerp_color},
    {BuiltinId::mix_color, mix_color},
    {BuiltinId::set_alpha, set_alpha},
    {BuiltinId::set_blend, set_blend},
    {BuiltinId::set_color_hsl, set_color_hsl},
    {BuiltinId::set_gradient_space, set_gradient_space},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> colour_builtins() { return kColourBuiltins; }

}  // namespace kest::builtins
