// Keyboard, mouse and typed-text builtins. They answer from what the window
// gathered at its last event pump (inside `present`) and never pump events
// themselves. Key and button queries read false while no window exists, the
// window lacks the focus, or input is held off after a focus regain;
// `key_pressed` with "enter" or "return" then falls back to the gamepad's
// Start edge.
#include <string>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/gamepad/gamepad_service.hpp"
#include "builtins/window/window_state.hpp"
#include "window/keys.hpp"
#include "window/mouse_ray.hpp"

namespace kest::builtins {
namespace {

// Typing stops at this many characters.
constexpr std::size_t kTextLimit = 240;

// The typed-text buffer, outside the window state, and the pump whose keys
// it took last (so that one pump's typing is added once).
struct TextService final : Service {
  // The text gathered so far; its length is counted against kTextLimit in UTF-8 code points, not
  // bytes.
  std::string text;
  // Only compared with the current shell to notice a new window; nothing is read through it.
  const window::Shell* shell = nullptr;
  // The keyboard's pump_count when presses were last taken.
  std::uint64_t pump = 0;
};

std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  // A byte counts unless it is a UTF-8 continuation byte (10xxxxxx), so the two-byte é counts once
  // and "aé" gives 2.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

void drop_last_character(std::string& text) {
  // Continuation bytes are stripped first and then the lead byte, so a multi-byte character goes
  // whole; empty text stays empty.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
    text.pop_back();
  }
  if (!text.empty()) text.pop_back();
}

// The window when key and button queries may read it.
const window::Shell* listening_shell(const window::Window& win) {
  // Null while input is held off, when there is no shell, or when the window is not active; every
  // key and button query goes through here.
  if (window::input_held_off(win) || !win.shell || !win.shell->is_active()) return nullptr;
  return win.shell.get();
}

CallResult key_down(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  window::KeyCode key = window::key_from_name(arg_display_or_default(args, 0, ""));
  auto state = window_cell(in).borrow_mut();
  const window::Shell* shell = listening_shell(state->window);
  // An unrecognised key name maps to kNoKey and reads false.
  return Value::boolean(shell && key != window::kNoKey && shell->keyboard().held(key));
}

CallResult key_pressed(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string name = arg_display_or_default(args, 0, "");
  window::KeyCode key = window::key_from_name(name);
  {
    auto state = window_cell(in).borrow_mut();
    const window::Shell* shell = listening_shell(state->window);
    if (shell && key != window::kNoKey && shell->keyboard().went_down(key)) {
      return Value::boolean(true);
    }
  }
  // The fallback runs whenever the key did not go down at the last pump, including with no focus
  // or no window; the name must be exactly "enter" or "return" in lower case.
  if (name == "enter" || name == "return") return Value::boolean(gamepad_start_pressed(in));
  return Value::boolean(false);
}

template <window::MouseButton kButton>
CallResult mouse_button(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  const window::Shell* shell = listening_shell(state->window);
  return Value::boolean(shell && shell->mouse_down(kButton));
}

template <bool kY>
CallResult mouse_position(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow();
  // Position skips listening_shell, so it still reads while the window is unfocused or input is
  // held off; no shell or no position gives 0.
  const window::Shell* shell = state->window.shell.get();
  auto position = shell ? shell->mouse_position() : std::nullopt;
  if (!position) return Value::number(0);
  return Value::number(kY ? position->y : position->x);
}

template <bool kY>
CallResult mouse_delta(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow();
  // The delta lives on the window state, not the shell, so it is read even when there is no shell.
  const window::MousePosition& delta = state->window.mouse_delta;
  return Value::number(kY ? delta.y : delta.x);
}

CallResult mouse_scroll(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow();
  const window::Shell* shell = state->window.shell.get();
  // Only the vertical wheel is reported; it is 0 without a shell.
  return Value::number(shell ? shell->wheel().y : 0.0f);
}

CallResult mouse_ray(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow();
  const gfx::Camera& c = state->camera;
  // The camera fields are copied one by one into the RayCamera that mouse_ray takes.
  window::RayCamera camera{c.cos_yaw,  c.sin_yaw, c.cos_pitch, c.sin_pitch, c.centre_x,
                           c.centre_y, c.focal,   c.target_x,  c.target_y,  c.target_z};
  const window::Shell* shell = state->window.shell.get();
  auto position = shell ? shell->mouse_position() : std::nullopt;
  // Without a mouse position the camera's centre coordinates are used instead of a pointer
  // position.
  float mx = position ? position->x : c.centre_x;
  float my = position ? position->y : c.centre_y;
  ValueList ray;
  for (float v : window::mouse_ray(camera, mx, my)) ray.push_back(Value::number(v));
  return Value::list(std::move(ray));
}

CallResult capture_mouse(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  window::capture_mouse(state->window);
  return Value::unit();
}

CallResult release_mouse(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto state = window_cell(in).borrow_mut();
  window::release_mouse(state->window);
  return Value::unit();
}

CallResult text_poll(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  TextService& typed = in.services.get<TextService>();
  // Presses are copied out under the borrow and applied after it ends, so the buffer is edited
  // with no window borrow held.
  std::vector<window::KeyPress> presses;
  {
    auto state = window_cell(in).borrow();
    const window::Shell* shell = state->window.shell.get();
    // With no window the buffer is returned unchanged.
    if (!shell) return Value::str(typed.text);
    const window::KeyboardState& keyboard = shell->keyboard();
    // A second call after the same pump adds nothing more.
    if (typed.shell != shell || typed.pump != keyboard.pump_count()) {
      presses.assign(keyboard.presses().begin(), keyboard.presses().end());
      typed.shell = shell;
      typed.pump = keyboard.pump_count();
    }
  }
  for (const window::KeyPress& press : presses) {
    // Backspace removes one whole character and is handled before key_to_char, so it never becomes
    // typed text.
    if (press.key == window::keys::backspace) {
      drop_last_character(typed.text);
      continue;
    }
    auto c = window::key_to_char(press.key, press.shift);
    // Once the buffer holds 240 characters further keys are dropped, though backspace still works;
    // keys that map to no character are skipped.
    if (c && characters(typed.text) < kTextLimit) typed.text += *c;
  }
  return Value::str(typed.text);
}

CallResult text_get(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // Reads the buffer without taking new key presses.
  return Value::str(in.services.get<TextService>().text);
}

CallResult text_set(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // The new text is not cut to kTextLimit, so a longer one stays whole and typing adds nothing
  // until backspace brings it under the limit.
  in.services.get<TextService>().text = arg_display_or_default(args, 0, "");
  return Value::unit();
}

CallResult text_clear(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  in.services.get<TextService>().text.clear();
  return Value::unit();
}

constexpr BuiltinEntry kInput[] = {
    {BuiltinId::capture_mouse, capture_mouse},
    {BuiltinId::key_down, key_down},
    {BuiltinId::key_pressed, key_pressed},
    {BuiltinId::mouse_down, mouse_button<window::MouseButton::left>},
    {BuiltinId::mouse_down_middle, mouse_button<window::MouseButton::middle>},
    {BuiltinId::mouse_down_right, mouse_button<window::MouseButton::right>},
    {BuiltinId::mouse_dx, mouse_delta<false>},
    {BuiltinId::mouse_dy, mouse_delta<true>},
    {BuiltinId::mouse_ray, mouse_ray},
    {BuiltinId::mouse_scroll, mouse_scroll},
    {BuiltinId::mouse_x, mouse_position<false>},
    {BuiltinId::mouse_y, mouse_position<true>},
    {BuiltinId::release_mouse, release_mouse},
    {BuiltinId::text_clear, text_clear},
    {BuiltinId::text_get, text_get},
    {BuiltinId::text_poll, text_poll},
    {BuiltinId::text_set, text_set},
};

}  // namespace

std::span<const BuiltinEntry> input_builtins() { return kInput; }

}  // namespace kest::builtins
