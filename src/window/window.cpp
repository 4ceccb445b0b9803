#include "window/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "window/monitor.hpp"
#include "window/pacing.hpp"
#include "window/sdl_shell.hpp"

namespace kest::window {
namespace {

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void apply_frame_rate_limit(Window& window, Shell& shell) {
  const char* cap = std::getenv("KEST_FPS_CAP");
  std::optional<std::string_view> text;
  if (cap) text = cap;
  // A display query of an earlier computation is no longer needed.
  window.pending_query.reset();
  auto refresh = [&] {
    return window.refresh_hz ? window.refresh_hz() : query_monitor_mode().refresh_hz;
  };
  if (!window.refresh_hz && !parse_fps_cap(text) && window.vsync) {
    // xrandr asks the X display named by DISPLAY; without one it can only
    // fail, which means 60, so it is not started at all.
    if (!env_set("DISPLAY")) {
      shell.set_update_interval(frame_rate_limit(text, true, [] { return kDefaultRefreshHz; }));
      return;
    }
    // The query runs alongside the frames drawn before the window's second
    // update, the first one that waits; it is answered then.
    window.pending_query.emplace();
    return;
  }
  shell.set_update_interval(frame_rate_limit(text, window.vsync, refresh));
}

// Shows the frame once; from the window's second update on, a pending display
// query is answered first and paces the window.
std::optional<std::string> update_paced(Window& window, std::span<const std::uint32_t> frame) {
  if (window.pending_query && window.updated) {
    std::int32_t hz = window.pending_query->answer().refresh_hz;
    window.pending_query.reset();
    window.shell->set_update_interval(frame_rate_limit(std::nullopt, true, [hz] { return hz; }));
  }
  window.updated = true;
  return window.shell->update(frame, window.width, window.height);
}

}  // namespace

std::string default_window_title() { return "Kest"; }

std::optional<std::string> open_window(Window& window, const std::string& title,
                                       std::uint64_t width, std::uint64_t height, WindowKind kind) {
  bool fullscreen = kind == WindowKind::fullscreen;
  WindowSettings settings = fullscreen ? fullscreen_settings() : windowed_settings();
  ShellOpen made = window.open_shell
                       ? window.open_shell(title, width, height, settings)
                       : open_sdl_shell(title, width, height, settings, *window.clock);
  if (!made.shell) {
    return (fullscreen ? "cannot open fullscreen: " : "cannot open window: ") + made.error;
  }
  apply_frame_rate_limit(window, *made.shell);
  window.width = width;
  window.height = height;
  // The previous window is released only now that the new one exists.
  window.shell = std::move(made.shell);
  window.updated = false;
  window.opened_fullscreen = fullscreen;
  return std::nullopt;
}

bool window_is_open(const Window& window) {
  return !window.closed && window.shell && window.shell->is_open() && !window.shell->escape_held();
}

void close_window(Window& window) { window.closed = true; }

std::optional<std::string> show_frame(Window& window, std::span<const std::uint32_t> frame) {
  return update_paced(window, frame);
}

void wait_window(Window& window, std::span<const std::uint32_t> frame) {
  while (window.shell && window.shell->is_open() && !window.shell->escape_held()) {
    if (update_paced(window, frame)) return;
  }
}

void set_frame_rate_limit(Window& window) {
  if (window.shell) apply_frame_rate_limit(window, *window.shell);
}

void set_vsync(Window& window, bool on) {
  window.vsync = on;
  set_frame_rate_limit(window);
}

void set_target_fps(Window& window, double fps) {
  if (!window.shell) return;
  window.pending_query.reset();
  window.shell->set_update_interval(target_fps_interval(fps));
}

void cursor_hide(Window& window) {
  if (window.shell) window.shell->set_cursor_visible(false);
}

void cursor_show(Window& window) {
  if (window.shell) window.shell->set_cursor_visible(true);
}

void capture_mouse(Window& window) {
  window.mouse_captured = true;
  window.mouse_last.x = std::numeric_limits<float>::quiet_NaN();
  cursor_hide(window);
}

void release_mouse(Window& window) {
  window.mouse_captured = false;
  window.mouse_last.x = std::numeric_limits<float>::quiet_NaN();
  cursor_show(window);
}

void set_frame_blur(Window& window, double strength) {
  float value = static_cast<float>(strength);
  value = value > 0 ? std::min(value, 0.95f) : 0.0f;  // NaN counts as 0
  window.frame_blur = value;
  if (value <= 0) window.blur_history.clear();
}

}  // namespace kest::window
