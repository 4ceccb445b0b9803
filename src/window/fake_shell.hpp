// A scripted window shell for tests: no display, an injected clock for the
// pacing sleep. Input set through script() takes effect at the next update,
// as events do in a real window; what the engine did to the window is kept
// for inspection.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "window/clock.hpp"
#include "window/pacing.hpp"
#include "window/shell.hpp"

namespace kest::window {

// The input a fake window reports after a pump.
struct FakeInput {
  bool open = true;  // false: the user asked the window to close
  bool active = true;
  bool escape = false;
  std::optional<MousePosition> mouse = MousePosition{};
  bool left = false;
  bool middle = false;
  bool right = false;
  MousePosition wheel{};
  // Key events of the next pump, in arrival order (code, down); emptied by it.
  std::vector<std::pair<KeyCode, bool>> key_events;
};

// What the engine did to a fake window.
struct FakeRecord {
  std::string title;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  WindowSettings settings;
  std::chrono::nanoseconds interval{0};
  std::size_t updates = 0;
  std::vector<std::uint32_t> last_frame;  // the pixels of the last update
  bool cursor_visible = true;
  std::vector<MousePosition> warps;
  bool destroyed = false;
};

class FakeShell final : public Shell {
 public:
  // `record` outlives the shell, so tests can see what happened after the
  // engine dropped it.
  FakeShell(Clock& clock, FakeRecord& record) : clock_(clock), record_(record) {}
  ~FakeShell() override { record_.destroyed = true; }

  // The input of the next pump; change it freely between updates.
  FakeInput& script() { return pending_; }
  // Makes the next update fail with this text.
  void fail_next_update(std::string error) { next_error_ = std::move(error); }
  // Called after each successful update with its number (from 1) and the
  // input of the next pump, for scripts that change as frames go by.
  std::function<void(std::size_t update, FakeInput& next)> on_update;

  void set_update_interval(std::chrono::nanoseconds interval) override;
  std::optional<std::string> update(std::span<const std::uint32_t> pixels, std::size_t width,
                                    std::size_t height) override;
  bool is_open() const override { return current_.open; }
  bool is_active() const override { return current_.active; }
  bool escape_held() const override { return current_.escape || keyboard_.held(keys::escape); }
  std::optional<MousePosition> mouse_position() const override { return current_.mouse; }
  bool mouse_down(MouseButton button) const override;
  MousePosition wheel() const override { return current_.wheel; }
  const KeyboardState& keyboard() const override { return keyboard_; }
  void set_cursor_visible(bool visible) override { record_.cursor_visible = visible; }
  void warp_mouse(float x, float y) override;

 private:
  Clock& clock_;
  FakeRecord& record_;
  Pacer pacer_;
  FakeInput pending_;
  FakeInput current_;
  KeyboardState keyboard_;
  std::optional<std::string> next_error_;
};

// A factory of fake windows for the window record. Each window made is kept in
// `made` (not owned) and reports into a record of `records`; `fail_with`, when
// not empty, makes creation fail with that text.
struct FakeShellFactory {
  Clock* clock = nullptr;
  std::vector<FakeShell*> made;
  std::vector<std::unique_ptr<FakeRecord>> records;
  std::string fail_with;

  ShellFactory factory();
  FakeShell& last() { return *made.back(); }
  FakeRecord& last_record() { return *records.back(); }
};

}  // namespace kest::window
