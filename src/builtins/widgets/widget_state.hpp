// The widget family's state: the six theme colours, and the mouse as widgets
// see it (clamped to the frame, the left button unaffected by focus hold-off).
#pragma once

#include <array>

#include "builtins/args.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {

// Slot 0 main, 1 fill or good, 2 track, 3 alert, 4 spare, 5 panel background.
inline constexpr std::array<Rgb, 6> kDefaultWidgetTheme = {0x00d2ff, 0x28ffb4, 0x2c3e64,
                                                           0xff5a5a, 0xbeebff, 0x0a1018};

struct WidgetThemeService final : Service {
  std::array<Rgb, 6> theme = kDefaultWidgetTheme;
};

inline std::array<Rgb, 6>& widget_theme(Interpreter& in) {
  return in.services.get<WidgetThemeService>().theme;
}

struct WidgetMouse {
  float x = 0, y = 0;
  bool left_down = false;
  bool was_down = false;  // the left button as the previous frame's widgets saw it
  // A click: the held button seen for the first time in this frame.
  bool clicked() const { return left_down && !was_down; }
};

// (0, 0, false) without a window; a position the shell cannot give is (0, 0).
// Takes a shared borrow of the window state.
WidgetMouse query_widget_mouse(Interpreter& in);

}  // namespace kest::builtins
