// The window shell: the one desktop window the frame buffer is shown in.
//
// A shell is created with a title, a size and eight settings; update() shows a
// buffer of 32-bit pixels (0x00RRGGBB, top byte ignored) stretched to the
// window, after the pacing sleep, and then pumps the window's events. Every
// query answers from the last pump. Mouse positions are in frame-buffer pixels
// and clamped into the frame.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "window/input_state.hpp"

namespace kest::window {

enum class ScaleMode : std::uint8_t { stretch = 0 };

// The eight settings, in the order the shell takes them.
struct WindowSettings {
  bool borderless = false;  // no decorations
  bool title_bar = true;
  bool resizable = false;  // off: the window keeps the requested size
  bool stay_on_top = false;
  bool transparent = false;  // accepted, not offered by the SDL shell
  bool no_chrome = false;
  ScaleMode scale_mode = ScaleMode::stretch;
  std::uint8_t scale = 1;  // window pixels per frame pixel
};

// open_window: a decorated window with a title bar, fixed size.
WindowSettings windowed_settings();
// open_fullscreen: a borderless window on top, fixed size; no mode change.
WindowSettings fullscreen_settings();

// The largest width or height a shell accepts; larger sizes are an error
// rather than an allocation the machine cannot make.
inline constexpr std::uint64_t kMaxWindowSide = 16384;

struct MousePosition {
  float x = 0;
  float y = 0;
};

enum class MouseButton : std::uint8_t { left, middle, right };

class Shell {
 public:
  virtual ~Shell() = default;

  // The update-rate limit: each update first sleeps until this interval has
  // passed since the end of the previous update's wait.
  virtual void set_update_interval(std::chrono::nanoseconds interval) = 0;
  // Paces, shows the pixels and pumps events. The error text when the buffer
  // holds fewer than width x height pixels or the display refuses.
  virtual std::optional<std::string> update(std::span<const std::uint32_t> pixels,
                                            std::size_t width, std::size_t height) = 0;

  // False once the user or the window manager asked the window to close.
  virtual bool is_open() const = 0;
  virtual bool is_active() const = 0;
  virtual bool escape_held() const = 0;
  virtual std::optional<MousePosition> mouse_position() const = 0;
  virtual bool mouse_down(MouseButton button) const = 0;
  // Wheel movement of the last pump (x, y): y positive turns away from the
  // user, one unit per notch.
  virtual MousePosition wheel() const = 0;
  // Held keys, their held times and the presses of the last pump.
  virtual const KeyboardState& keyboard() const = 0;

  virtual void set_cursor_visible(bool visible) = 0;
  // Moves the pointer to a frame-buffer position in the window.
  virtual void warp_mouse(float x, float y) = 0;
};

// The outcome of creating a shell: the window, or the shell's error text.
struct ShellOpen {
  std::unique_ptr<Shell> shell;
  std::string error;
};

using ShellFactory = std::function<ShellOpen(const std::string& title, std::uint64_t width,
                                             std::uint64_t height, const WindowSettings& settings)>;

// The size check every shell makes first: the error text, or nothing.
std::optional<std::string> check_window_size(std::uint64_t width, std::uint64_t height);

}  // namespace kest::window
