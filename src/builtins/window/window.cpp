// Window and frame-loop builtins: opening a window or a full-screen window,
// the open test and the close flag, the idle wait, pacing, the frame-buffer
// size, the frame count, the monitor queries and the cursor. Every builtin
// works without a window and then gives its neutral answer; `present` lives
// in present.cpp.
#include <new>
#include <string>

#include <fmt/format.h>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_family.hpp"
#include "builtins/window/window_state.hpp"
#include "window/monitor.hpp"
#include "window/shell.hpp"
#include "window/window.hpp"

namespace kest::builtins {
namespace {

// Opens the window and, on success, gives it a black frame buffer of its
// size and re-centres the camera. The frame buffer is made first, so that a
// size the machine cannot hold is an open error and the old window stays.
CallResult open_any(Interpreter& in, const std::string& title, std::uint64_t width,
                    std::uint64_t height, window::WindowKind kind) {
  // The prefix makes both failure messages name the kind of open that was asked for.
  const char* prefix =
      kind == window::WindowKind::fullscreen ? "cannot open fullscreen: " : "cannot open window: ";
  // The frame buffer is sized before any borrow. The resize is skipped when check_window_size
  // returns a value.
  gfx::FrameBuffer frame;
  if (!window::check_window_size(width, height)) {
    // A failed allocation becomes an open error. Nothing in the window state has been touched yet,
    // so the old window and frame stay.
    try {
      frame.resize(static_cast<int>(width), static_cast<int>(height));
    } catch (const std::bad_alloc&) {
      return Flow::error(
          fmt::format("{}not enough memory for a {}x{} frame buffer", prefix, width, height));
    }
  }
  auto state = window_cell(in).borrow_mut();
  // On failure the new buffer is dropped and state->frame keeps the old one.
  if (auto error = window::open_window(state->window, title, width, height, kind)) {
    return Flow::error(std::move(*error));
  }
  // The old frame buffer is replaced only after the open succeeds.
  state->frame = std::move(frame);
  gfx::Camera& camera = state->camera;
  // For an 800 x 600 window the camera centres on (400, 300), with a focal length of 600.
  camera.centre_x = static_cast<float>(width) * 0.5f;
  camera.centre_y = static_cast<float>(height) * 0.5f;
  camera.focal = static_cast<float>(height);
  camera.distance = 5.0f;
  return Value::unit();
}

CallResult open_window(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  std::uint64_t width = r.unsigned64(0, 800);
  std::uint64_t height = r.unsigned64(1, 600);
  if (r.failed()) return r.take_failure();
  // The title is argument 2, shown as display text, and falls back to the default window title.
  std::string title = arg_display_or_default(args, 2, window::default_window_title());
  return open_any(in, title, width, height, window::WindowKind::windowed);
}

// Width and height that are not numbers silently take their defaults.
CallResult open_fullscreen(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Unlike open_window, the title comes first here (argument 0) and the sizes follow as arguments
  // 1 and 2.
  std::string title = arg_display_or_default(args, 0, window::default_window_title());
  auto side = [&](std::size_t i, double fallback) {
    double v = fallback;
    if (i < args.size() && to_number(args[i], v)) v = fallback;
    // to_index truncates toward zero, and a negative or NaN side becomes 0.
    return to_index(v);
  };
  // When no size is given the screen defaults to 1920 x 1080.
  std::uint64_t width = side(1, 1920);
  std::uint64_t height = side(2, 1080);
  return open_any(in, title, width, height, window::WindowKind::fullscreen);
}

CallResult window_is_open(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // Only a shared borrow is needed to test the window.
  auto state = window_cell(in).borrow();
  return Value::boolean(window::window_is_open(state->window));
}

CallResult close_window(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  window::close_window(state->window);
  return Value::unit();
}

CallResult wait_window(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  // The frame pixels are handed over so the wait can keep showing the last frame. This takes an
  // exclusive borrow.
  window::wait_window(state->window, state->frame.pixels);
  return Value::unit();
}

CallResult set_target_fps(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  // The rate defaults to 60 and is passed on unchanged as a double.
  double fps = r.number(0, 60);
  if (r.failed()) return r.take_failure();
  auto state = window_cell(in).borrow_mut();
  window::set_target_fps(state->window, fps);
  return Value::unit();
}

CallResult set_vsync(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  // On when the truncated number is not 0: 0.9 turns vsync off and 1 turns it on. Omitting the
  // argument turns it on.
  bool on = r.flag(0, true);
  if (r.failed()) return r.take_failure();
  auto state = window_cell(in).borrow_mut();
  window::set_vsync(state->window, on);
  return Value::unit();
}

CallResult frame_count(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // Counts the present calls that succeeded, since present_builtin raises the count only after the
  // frame shows without error.
  return Value::number(static_cast<double>(in.frame_count));
}

CallResult get_width(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow();
  // The window's stored width, read under a shared borrow.
  return Value::number(static_cast<double>(state->window.width));
}

CallResult get_height(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow();
  return Value::number(static_cast<double>(state->window.height));
}

// The monitor queries run the display query anew each time.
CallResult monitor_refresh(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(window::query_monitor_mode().refresh_hz);
}
CallResult monitor_width(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(window::query_monitor_mode().width);
}
CallResult monitor_height(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(window::query_monitor_mode().height);
}
CallResult monitor_info(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  // Returns a three-item list in the order width, height, refresh rate, all from a single query.
  window::MonitorInfo m = window::query_monitor_mode();
  return Value::list(
      {Value::number(m.width), Value::number(m.height), Value::number(m.refresh_hz)});
}

CallResult cursor_hide(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // Cursor visibility is set on the window under an exclusive borrow.
  auto state = window_cell(in).borrow_mut();
  window::cursor_hide(state->window);
  return Value::unit();
}
CallResult cursor_show(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  window::cursor_show(state->window);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kWindowBuiltins[] = {
    {BuiltinId::close_window, close_window},
    {BuiltinId::cursor_hide, cursor_hide},
    {BuiltinId::cursor_show, cursor_show},
    {BuiltinId::frame_count, frame_count},
    {BuiltinId::get_height, get_height},
    {BuiltinId::get_width, get_width},
    {BuiltinId::gfx_present, present_builtin},
    {BuiltinId::monitor_height, monitor_height},
    {BuiltinId::monitor_info, monitor_info},
    {BuiltinId::monitor_refresh, monitor_refresh},
    {BuiltinId::monitor_width, monitor_width},
    {BuiltinId::open_fullscreen, open_fullscreen},
    {BuiltinId::open_window, open_window},
    {BuiltinId::set_target_fps, set_target_fps},
    {BuiltinId::set_vsync, set_vsync},
    {BuiltinId::wait_window, wait_window},
    {BuiltinId::window_is_open, window_is_open},
};
// clang-format on

}  // namespace

// The table also routes gfx_present to present_builtin, which is defined in present.cpp.
std::span<const BuiltinEntry> window_builtins() { return kWindowBuiltins; }

}  // namespace kest::builtins
