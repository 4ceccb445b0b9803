// Widget builtins: the theme and the hover test. Widgets keep no state of
// their own between calls; each builds its shapes, draws them and drops them.
#include <algorithm>
#include <iterator>
#include <vector>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/widgets/widget_state.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/colour.hpp"

namespace kest::builtins {

WidgetMouse query_widget_mouse(Interpreter& in) {
  auto state = window_cell(in).borrow();
  const window::Window& w = state->window;
  const window::Shell* shell = w.shell.get();
  if (!shell || w.width == 0 || w.height == 0) return {0, 0, false, state->mouse_was_down};
  WidgetMouse mouse;
  mouse.was_down = state->mouse_was_down;
  if (auto position = shell->mouse_position()) {
    auto clamp_axis = [](float v, std::uint64_t size) {
      if (!(v > 0)) return 0.0f;  // NaN too
      return std::min(v, static_cast<float>(size - 1));
    };
    mouse.x = clamp_axis(position->x, w.width);
    mouse.y = clamp_axis(position->y, w.height);
  }
  mouse.left_down = shell->mouse_down(window::MouseButton::left);
  return mouse;
}

namespace {

// Slot k takes arguments 3k .. 3k+2 when all three are present and numeric.
CallResult ui_theme(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  auto& theme = widget_theme(in);
  for (std::size_t k = 0; k < theme.size(); ++k) theme[k] = read_rgb_args(args, 3 * k, theme[k]);
  return Value::unit();
}

CallResult ui_theme_colors(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  ValueList out;
  for (Rgb c : widget_theme(in)) {
    out.push_back(Value::number(gfx::red_of(c)));
    out.push_back(Value::number(gfx::green_of(c)));
    out.push_back(Value::number(gfx::blue_of(c)));
  }
  return Value::list(std::move(out));
}

// The closed rectangle x <= mx <= x + w, y <= my <= y + h.
CallResult ui_hover(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 0), h = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  WidgetMouse m = query_widget_mouse(in);
  return Value::boolean(x <= m.x && m.x <= x + w && y <= m.y && m.y <= y + h);
}

// clang-format off
constexpr BuiltinEntry kWidgetBuiltins[] = {
    {BuiltinId::ui_hover, ui_hover},
    {BuiltinId::ui_theme, ui_theme},
    {BuiltinId::ui_theme_colors, ui_theme_colors},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> widget_bar_builtins();
std::span<const BuiltinEntry> widget_panel_builtins();
std::span<const BuiltinEntry> widget_control_builtins();
std::span<const BuiltinEntry> widget_dial_builtins();
std::span<const BuiltinEntry> widget_text_builtins();

// The family's one table: the rows of every widget file.
std::span<const BuiltinEntry> widgets_builtins() {
  static const std::vector<BuiltinEntry> all = [] {
    std::vector<BuiltinEntry> rows(std::begin(kWidgetBuiltins), std::end(kWidgetBuiltins));
    for (std::span<const BuiltinEntry> part :
         {widget_bar_builtins(), widget_panel_builtins(), widget_control_builtins(),
          widget_dial_builtins(), widget_text_builtins()}) {
      rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
  }();
  return all;
}

}  // namespace kest::builtins
