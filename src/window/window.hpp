// The window record and the operations behind the window builtins: opening a
// windowed or full-screen window, the open test, the close flag, pacing
// (vsync, target rate), the idle wait, the cursor, mouse capture and the frame
// blur setting. The record holds the window-side fields of the interpreter's
// window state; the frame buffer and the camera belong to the graphics side,
// which resizes and re-centres them after a successful open.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "window/clock.hpp"
#include "window/monitor.hpp"
#include "window/shell.hpp"

namespace kest::window {

struct Window {
  // How windows are made and time is read; tests put fakes here.
  ShellFactory open_shell;  // SDL windows when empty
  Clock* clock = &system_clock();
  std::function<std::int32_t()> refresh_hz;  // the display query when empty

  std::unique_ptr<Shell> shell;  // the one open window, none before the first open
  std::uint64_t width = 0;       // size of the frame buffer and the window
  std::uint64_t height = 0;
  bool vsync = true;
  bool closed = false;  // close_window; never cleared
  // The display query of the pacing computation while it runs (the real
  // query only; an injected refresh_hz answers at once), and whether the
  // window has had its first update, which never waits.
  std::optional<MonitorQuery> pending_query;
  bool updated = false;
  bool opened_fullscreen = false;

  // Present bookkeeping.
  bool was_active = true;     // focus seen at the previous present
  std::uint8_t hold_off = 0;  // presents left during which key and button queries read false
  bool mouse_captured = false;
  MousePosition mouse_last{std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::quiet_NaN()};
  MousePosition mouse_delta{};
  float frame_blur = 0;                     // 0..0.95, 0 = off
  std::vector<std::uint32_t> blur_history;  // the previous blurred frame
};

enum class WindowKind : std::uint8_t { windowed, fullscreen };

// The title used when a script gives none.
std::string default_window_title();

// Opens a window (the settings follow the kind) and makes it the one window:
// paces it, stores the size and only then closes the previous one. On failure
// nothing changes and the result is "cannot open window: {}" or
// "cannot open fullscreen: {}" with the shell's text.
std::optional<std::string> open_window(Window& window, const std::string& title,
                                       std::uint64_t width, std::uint64_t height,
                                       WindowKind kind = WindowKind::windowed);

// False after close_window, without a window, when the user asked the window
// to close, or while Escape is held (as of the last event pump).
bool window_is_open(const Window& window);
// Raises the closed flag; the window stays on screen.
void close_window(Window& window);

// Shows `frame` once through the shell (pacing first); the shell's error text.
std::optional<std::string> show_frame(Window& window, std::span<const std::uint32_t> frame);

// Shows `frame` again and again until the window is gone, asked to close or
// Escape is held, or an update fails. No bookkeeping of any kind.
void wait_window(Window& window, std::span<const std::uint32_t> frame);

// Recomputes the update-rate limit from KEST_FPS_CAP, vsync and the monitor.
void set_frame_rate_limit(Window& window);
// Stores the switch; an open window is re-paced at once.
void set_vsync(Window& window, bool on);
// Paces an open window at max(fps, 1) whole frames per second; without a
// window nothing happens and nothing is remembered.
void set_target_fps(Window& window, double fps);

void cursor_hide(Window& window);
void cursor_show(Window& window);

// Relative mouse mode on or off; both make the next present report no movement.
void capture_mouse(Window& window);
void release_mouse(Window& window);

// Stores the strength clamped to 0..0.95; not above 0 empties the history.
void set_frame_blur(Window& window, double strength);

// Whether key and mouse-button queries are held off after a focus regain.
inline bool input_held_off(const Window& window) { return window.hold_off > 0; }

}  // namespace kest::window
