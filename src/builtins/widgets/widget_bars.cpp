// Bars and meters: display widgets that return Unit. Numbers are read first;
// a failed conversion draws nothing.
#include "gfx/widget_bars.hpp"
#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/widgets/widget_draw.hpp"
#include "builtins/widgets/widget_state.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/numeric.hpp"

namespace kest::builtins {

// Draws over the whole frame, blending only when the draw state's blend field is exactly 1. The
// inner scope releases the window borrow before the geometry is dropped, and every widget built
// below goes through here via drawn().
void draw_widget_geometry(Interpreter& in, gfx::WidgetGeometry& geometry) {
  {
    auto state = window_cell(in).borrow_mut();
    gfx::draw_widget_geometry(gfx::whole_frame(state->frame), geometry, state->draw.blend == 1);
  }
  gfx::drop_widget_geometry(geometry);
}

// Borrows the window state only long enough to read the frame size. The returned view carries just
// that width and height, so the borrow has ended by the time drawn() borrows again.
gfx::WidgetView widget_view(Interpreter& in) {
  auto state = window_cell(in).borrow_mut();
  const gfx::Canvas canvas = gfx::whole_frame(state->frame);
  return gfx::WidgetView::frame(canvas.width, canvas.height);
}

namespace {

// These index the widget theme's colours: a main accent, a "good" colour, a track background and
// an alert colour.
enum Slot : std::size_t { kMain = 0, kGood = 1, kTrack = 2, kAlert = 3 };

// Takes the geometry by value, so each builder's result is drawn and then dropped by
// draw_widget_geometry.
CallResult drawn(Interpreter& in, gfx::WidgetGeometry g) {
  draw_widget_geometry(in, g);
  return Value::unit();
}

// Positions 0–5 are the rectangle, value and max. An RGB colour starting at position 6 overrides
// the theme's main colour, while the track always comes from the theme.
CallResult ui_bar(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 160), h = a.f32(3, 16);
  float value = a.f32(4, 0), max = a.f32(5, 1);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_bar_widget(x, y, w, h, value, max, read_rgb_args(args, 6, th[kMain]),
                                         th[kTrack]));
}

CallResult ui_progress(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 200), h = a.f32(3, 12);
  float fraction = a.f32(4, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_progress_widget(x, y, w, h, fraction,
                                              read_rgb_args(args, 5, th[kGood]), th[kTrack]));
}

CallResult ui_segbar(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 160), h = a.f32(3, 16);
  float value = a.f32(4, 0), max = a.f32(5, 1);
  // The segment count is clamped by clamp_widget_count before any failure check. A bad value still
  // fails through failed(), because the number was read via NumberArgs.
  std::int64_t segments = gfx::clamp_widget_count(a.number(6, 10));
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_segment_bar(x, y, w, h, value, max, segments,
                                 read_rgb_args(args, 7, th[kMain]), th[kTrack], widget_view(in)));
}

// The defaults (value 1, max 1) draw a full bar. The flash amount at position 6 is passed along
// with the alert colour for the builder to use.
CallResult ui_healthbar(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 180), h = a.f32(3, 16);
  float value = a.f32(4, 1), max = a.f32(5, 1), flash = a.f32(6, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_health_bar(x, y, w, h, value, max, flash, read_rgb_args(args, 7, th[kGood]),
                                th[kAlert], th[kTrack]));
}

CallResult ui_battery(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The defaults (value 1, max 1) show a full battery. The alert colour is passed after the track
  // colour.
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 50), h = a.f32(3, 22);
  float value = a.f32(4, 1), max = a.f32(5, 1);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in,
               gfx::build_battery_widget(x, y, w, h, value, max, read_rgb_args(args, 6, th[kGood]),
                                         th[kTrack], th[kAlert]));
}

CallResult ui_cooldown(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The cooldown is placed by its centre and radius rather than a rectangle, so the optional
  // colour starts at position 4.
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 28), fraction = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_cooldown_widget(cx, cy, r, fraction,
                                              read_rgb_args(args, 4, th[kMain]), th[kTrack]));
}

CallResult ui_vumeter(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 160), h = a.f32(3, 60);
  if (a.failed()) return a.take_failure();
  // Levels are gathered from position 4 onward by values_to_floats, outside NumberArgs, so they
  // cannot cause the failure checked just above.
  std::vector<float> levels = values_to_floats(args, 4);
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_vu_meter(x, y, w, h, levels, read_rgb_args(args, 5, th[kMain]), th[kAlert]));
}

CallResult ui_sparkline(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 160), h = a.f32(3, 40);
  if (a.failed()) return a.take_failure();
  // Samples come from position 4, and the line colour from position 5 defaults to the theme's
  // "good" colour.
  std::vector<float> samples = values_to_floats(args, 4);
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_sparkline(x, y, w, h, samples, read_rgb_args(args, 5, th[kGood])));
}

// The value is a signed 64-bit integer (truncated, saturated, NaN 0); its
// magnitude is taken without overflow, so the most negative value works too.
CallResult ui_counter(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), dw = a.f32(2, 14), dh = a.f32(3, 24);
  std::int64_t value = gfx::to_i64(a.number(4, 0));
  // The digit count is clamped like the segment count in ui_segbar. Unlit segments use a dimmed
  // version of the track colour.
  std::int64_t digits = gfx::clamp_widget_count(a.number(5, 4));
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_seven_segment_counter(x, y, dw, dh, value, digits,
                                                    read_rgb_args(args, 6, th[kMain]),
                                                    gfx::dim_color(th[kTrack]), widget_view(in)));
}

// clang-format off
constexpr BuiltinEntry kBarBuiltins[] = {
    {BuiltinId::ui_bar, ui_bar},
    {BuiltinId::ui_battery, ui_battery},
    {BuiltinId::ui_cooldown, ui_cooldown},
    {BuiltinId::ui_counter, ui_counter},
    {BuiltinId::ui_healthbar, ui_healthbar},
    {BuiltinId::ui_progress, ui_progress},
    {BuiltinId::ui_segbar, ui_segbar},
    {BuiltinId::ui_sparkline, ui_sparkline},
    {BuiltinId::ui_vumeter, ui_vumeter},
};
// clang-format on

}  // namespace

// Exposes the file's private table of bar and meter builtins as a read-only span.
std::span<const BuiltinEntry> widget_bar_builtins() { return kBarBuiltins; }

}  // namespace kest::builtins
