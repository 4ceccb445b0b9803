#include "window/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <system_error>

#include "window/monitor.hpp"
#include "window/pacing.hpp"
#include "window/sdl_shell.hpp"

namespace kest::window {
namespace {

void apply_frame_rate_limit(Window& window, Shell& shell) {
  const char* cap = std::getenv("KEST_FPS_CAP");
  std::optional<std::string_view> text;
  if (cap) text = cap;
  // Whatever an earlier computation still has running is superseded.
  window.pending_interval = {};
  if (!window.refresh_hz && !parse_fps_cap(text) && window.vsync) {
    // The display query starts a program; it runs alongside the frames
    // drawn before the window's second update, the first that can wait.
    auto query = [] {
      return frame_rate_limit(std::nullopt, true, [] { return query_monitor_mode().refresh_hz; });
    };
    try {
      window.pending_interval = std::async(std::launch::async, query);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the query runs here and now.
    }
  }
  auto refresh = [&] {
    return window.refresh_hz ? window.refresh_hz() : query_monitor_mode().refresh_hz;
  };
  shell.set_update_interval(frame_rate_limit(text, window.vsync, refresh));
}

// Shows the frame once; a pending interval is applied first unless this is
// the window's first update, which never waits.
std::optional<std::string> update_paced(Window& window, std::span<const std::uint32_t> frame) {
  if (window.pending_interval.valid() &&
      (window.updated ||
       window.pending_interval.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
    window.shell->set_update_interval(window.pending_interval.get());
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
  window.pending_interval = {};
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
