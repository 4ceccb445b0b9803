// Dials and scopes: display widgets that return Unit.
#include "gfx/widget_dials.hpp"
#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/widgets/widget_draw.hpp"
#include "builtins/widgets/widget_state.hpp"
#include "builtins/window/number_args.hpp"

namespace kest::builtins {
namespace {

// Slot 4, the spare, is never read here. These indices must stay in step with the layout of
// kDefaultWidgetTheme.
enum Slot : std::size_t { kMain = 0, kGood = 1, kTrack = 2, kAlert = 3, kBackground = 5 };

// Dials only display, so they never query the mouse and always return Unit after drawing.
CallResult drawn(Interpreter& in, gfx::WidgetGeometry g) {
  draw_widget_geometry(in, g);
  return Value::unit();
}

// Arguments are centre, radius (default 50), value and maximum (default 1), then a colour from
// index 5. The colour falls back to the alert slot, and the good and track colours are passed as
// well.
CallResult ui_gauge(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 50), v = a.f32(3, 0), mx = a.f32(4, 1);
  // Every dial returns on the first bad argument, before it touches the theme or the window.
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_gauge_widget(cx, cy, r, v, mx, read_rgb_args(args, 5, th[kAlert]),
                                           th[kGood], th[kTrack]));
}

// The ring takes the same argument layout as the gauge, but with a 40 radius, the main colour and
// only a track colour behind it.
CallResult ui_ring(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 40), v = a.f32(3, 0), mx = a.f32(4, 1);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_ring_gauge(cx, cy, r, v, mx, read_rgb_args(args, 5, th[kMain]), th[kTrack]));
}

// Spin is an extra sixth number, so the colour starts at index 6 instead of 5.
CallResult ui_gauge3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 50), v = a.f32(3, 0), mx = a.f32(4, 1);
  float spin = a.f32(5, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_gauge3d_widget(cx, cy, r, v, mx, spin,
                                             read_rgb_args(args, 6, th[kMain]), th[kTrack]));
}

// The compass is a horizontal strip (default 300 x 24) with the heading in argument 4.
CallResult ui_compass(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 300), h = a.f32(3, 24);
  float heading = a.f32(4, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_compass_widget(x, y, w, h, heading, read_rgb_args(args, 5, th[kMain]),
                                             th[kTrack]));
}

// The reticle takes one colour only, main by default. Spread is argument 3 and defaults to 0.
CallResult ui_reticle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 30), spread = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  return drawn(in, gfx::build_reticle_widget(cx, cy, r, spread,
                                             read_rgb_args(args, 4, widget_theme(in)[kMain])));
}

// Lock is argument 4. The good colour is passed as the second colour beside the chosen one.
CallResult ui_target(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 80), h = a.f32(3, 80);
  float lock = a.f32(4, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_target_frame(x, y, w, h, lock, read_rgb_args(args, 5, th[kMain]), th[kGood]));
}

// The height defaults to 140 whatever the width.
CallResult ui_minimap(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Both sides default to 140, and the minimap draws over the background slot.
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 140), h = a.f32(3, 140);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_minimap_widget(x, y, w, h, read_rgb_args(args, 4, th[kMain]),
                                             th[kBackground]));
}

// Sweep is argument 3, and the colour from argument 4 falls back to main. The good and track
// colours are passed as well.
CallResult ui_radar(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 60), sweep = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_radar_widget(cx, cy, r, sweep, read_rgb_args(args, 4, th[kMain]),
                                           th[kGood], th[kTrack]));
}

CallResult ui_radar_3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Tilt defaults to 0.9 and comes before sweep, so sweep is argument 4 and the colour starts at
  // 5.
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 60), tilt = a.f32(3, 0.9),
        sweep = a.f32(4, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_radar3d_widget(cx, cy, r, tilt, sweep,
                                             read_rgb_args(args, 5, th[kMain]), th[kTrack]));
}

// clang-format off
constexpr BuiltinEntry kDialBuiltins[] = {
    {BuiltinId::ui_compass, ui_compass},
    {BuiltinId::ui_gauge, ui_gauge},
    {BuiltinId::ui_gauge3d, ui_gauge3d},
    {BuiltinId::ui_minimap, ui_minimap},
    {BuiltinId::ui_radar, ui_radar},
    {BuiltinId::ui_radar_3d, ui_radar_3d},
    {BuiltinId::ui_reticle, ui_reticle},
    {BuiltinId::ui_ring, ui_ring},
    {BuiltinId::ui_target, ui_target},
};
// clang-format on

}  // namespace

// Exposes this file's rows to widgets_builtins.
std::span<const BuiltinEntry> widget_dial_builtins() { return kDialBuiltins; }

}  // namespace kest::builtins
