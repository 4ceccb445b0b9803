// Interactive controls: each reads its numbers, asks for the mouse once,
// decides what the mouse did in this frame, draws and returns a Number the
// script keeps for the next frame.
#include <algorithm>
#include <cmath>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/widgets/widget_draw.hpp"
#include "builtins/widgets/widget_state.hpp"
#include "builtins/window/number_args.hpp"
#include "gfx/numeric.hpp"
#include "gfx/widget_controls.hpp"

namespace kest::builtins {
namespace {

// Indexes into the six-colour widget theme: 0 is main, 1 is good and 2 is track, matching the slot
// layout given with kDefaultWidgetTheme.
enum Slot : std::size_t { kMain = 0, kGood = 1, kTrack = 2 };

// Draws the shapes and returns the number that the script passes back on the next frame. The
// geometry is taken by value, and draw_widget_geometry frees its shapes after drawing.
CallResult drawn(Interpreter& in, gfx::WidgetGeometry g, double result) {
  draw_widget_geometry(in, g);
  return Value::number(result);
}

// Arguments are x, y, w and h (default 120 x 40), then an optional colour from index 4. The result
// is 1 only in the frame where the left button first goes down over the rectangle, so holding the
// button gives one click, not a run of them.
CallResult ui_button(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 120), h = a.f32(3, 40);
  // Bad arguments return here, before the mouse query borrows the window state.
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  const bool hover = gfx::widget_hit(m.x, m.y, x, y, w, h);
  // The pressed look lasts as long as the button is held over the button, but the click result
  // comes only in the first frame.
  const bool pressed = hover && m.left_down;
  const Rgb colour = read_rgb_args(args, 4, widget_theme(in)[kMain]);
  return drawn(in, gfx::build_button_widget(x, y, w, h, hover, pressed, colour),
               hover && m.clicked() ? 1 : 0);
}

// Argument 3 is the state that the previous call returned. Anything above 0.5 counts as ticked, so
// the returned 1 or 0 can be fed straight back in.
CallResult ui_checkbox(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), size = a.f32(2, 20);
  bool ticked = a.number(3, 0) > 0.5;
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  const bool hover = gfx::widget_hit(m.x, m.y, x, y, size, size);
  // clicked() is true for only one frame per press, so a press flips the box once. For example,
  // passing 1 and clicking returns 0.
  if (hover && m.clicked()) ticked = !ticked;
  const auto& th = widget_theme(in);
  return drawn(in,
               gfx::build_checkbox_widget(x, y, size, ticked, hover,
                                          read_rgb_args(args, 4, th[kMain]), th[kTrack]),
               ticked ? 1 : 0);
}

// The toggle works like the checkbox, with the state in argument 4. Its colour comes from argument
// 5 and falls back to the good slot rather than main.
CallResult ui_toggle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 52), h = a.f32(3, 24);
  bool on = a.number(4, 0) > 0.5;
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  // Hover is used only for the click test. It is not passed to the builder.
  if (gfx::widget_hit(m.x, m.y, x, y, w, h) && m.clicked()) on = !on;
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_toggle_widget(x, y, w, h, on, read_rgb_args(args, 5, th[kGood]), th[kTrack]),
      on ? 1 : 0);
}

// Follows the held button every frame, no click needed.
CallResult ui_slider(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 160), value = a.f32(3, 0);
  float lo = a.f32(4, 0), hi = a.f32(5, 1);
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  // The hit band reaches 8 pixels past each end and spans y - 10 to y + 10, so the knob can still
  // be grabbed at either end of the track.
  const bool hover = gfx::widget_hit(m.x, m.y, x - 8, y - 10, w + 16, 20);
  auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  // This maps the mouse x onto lo..hi. With x = 0, w = 160, lo = 0 and hi = 10, a mouse at 40
  // gives 0.25 and so 2.5. A 0/0 ratio (NaN) is read as 0 and gives lo.
  if (hover && m.left_down) value = lo + (hi - lo) * clamp01((m.x - x) / w);
  // The knob position uses |hi - lo| with a floor of 1e-6, so equal ends do not divide by zero.
  // The returned value itself is not clamped unless it was dragged.
  const float t = clamp01((value - lo) / std::max(std::fabs(hi - lo), 1e-6f));
  const auto& th = widget_theme(in);
  return drawn(
      in,
      gfx::build_slider_widget(x, y, w, t, hover, read_rgb_args(args, 6, th[kMain]), th[kTrack]),
      value);
}

// The minus button is the h x h square at the left end and the plus button is the square at the
// right end. Each click moves the value by one step. If w < 2h the squares overlap, and a click in
// both applies both changes.
CallResult ui_stepper(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 120), h = a.f32(3, 28);
  float value = a.f32(4, 0), step = a.f32(5, 1);
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  // These hit flags double as hover highlights for the builder.
  const bool minus = gfx::widget_hit(m.x, m.y, x, y, h, h);
  const bool plus = gfx::widget_hit(m.x, m.y, x + w - h, y, h, h);
  if (m.clicked()) {
    if (minus) value -= step;
    if (plus) value += step;
  }
  const auto& th = widget_theme(in);
  return drawn(in,
               gfx::build_stepper_widget(x, y, w, h, minus, plus, read_rgb_args(args, 6, th[kMain]),
                                         th[kTrack]),
               value);
}

// Argument 4 is the tab count, limited by clamp_widget_count. Argument 5 is the selected index,
// kept while no tab is clicked and returned as a Number.
CallResult ui_tabs(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 240), h = a.f32(3, 28);
  std::int64_t count = gfx::clamp_widget_count(a.number(4, 3));
  std::int64_t selected = gfx::to_i32(a.number(5, 0));
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  const std::int64_t hovered = gfx::hovered_tab(m.x, m.y, x, y, w, h, count);
  // A negative hovered index means no tab is under the mouse, so the selection stays as it was.
  if (hovered >= 0 && m.clicked()) selected = hovered;
  const auto& th = widget_theme(in);
  return drawn(in,
               gfx::build_tabs_widget(x, y, w, h, count, selected, hovered,
                                      read_rgb_args(args, 6, th[kMain]), th[kTrack]),
               static_cast<double>(selected));
}

// Reports the direction every frame the button is held inside the disc.
CallResult ui_dpad(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 50);
  if (a.failed()) return a.take_failure();
  const WidgetMouse m = query_widget_mouse(in);
  // With the button up the result is 0. Otherwise it is whatever dpad_direction reports for the
  // mouse position relative to the centre and radius.
  const int direction = m.left_down ? gfx::dpad_direction(m.x, m.y, cx, cy, r) : 0;
  const auto& th = widget_theme(in);
  return drawn(
      in,
      gfx::build_dpad_widget(cx, cy, r, direction, read_rgb_args(args, 3, th[kMain]), th[kTrack]),
      direction);
}

// clang-format off
constexpr BuiltinEntry kControlBuiltins[] = {
    {BuiltinId::ui_button, ui_button},
    {BuiltinId::ui_checkbox, ui_checkbox},
    {BuiltinId::ui_dpad, ui_dpad},
    {BuiltinId::ui_slider, ui_slider},
    {BuiltinId::ui_stepper, ui_stepper},
    {BuiltinId::ui_tabs, ui_tabs},
    {BuiltinId::ui_toggle, ui_toggle},
};
// clang-format on

}  // namespace

// Exposes this file's rows. widgets_builtins merges them into the family table once.
std::span<const BuiltinEntry> widget_control_builtins() { return kControlBuiltins; }

}  // namespace kest::builtins
