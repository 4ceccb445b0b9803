/*
 * Implements the fake window. Each update waits on the Pacer with the injected clock, may fail,
 * and copies the frame. It then makes the scripted input current and replays its key events into
 * the keyboard as one pump. The factory builds shells that report into records it owns, so the
 * records outlive the shells.
 */
#include "window/fake_shell.hpp"

#include <fmt/format.h>

namespace kest::window {

void FakeShell::set_update_interval(std::chrono::nanoseconds interval) {
  pacer_.set_interval(interval);
  record_.interval = interval;
}

std::optional<std::string> FakeShell::update(std::span<const std::uint32_t> pixels,
                                             std::size_t width, std::size_t height) {
  // The pacing wait comes before any failure check, so failed updates are paced too.
  pacer_.wait(clock_);
  if (next_error_) {
    std::string error = std::move(*next_error_);
    next_error_.reset();
    return error;
  }
  // A short buffer fails without touching the record or the input. For example, 11 pixels for 4x3
  // fails because 12 are needed.
  if (pixels.size() < width * height) {
    return fmt::format("buffer of {} pixels is smaller than {}x{}", pixels.size(), width, height);
  }
  record_.last_frame.assign(pixels.begin(), pixels.begin() + width * height);
  record_.updates += 1;
  // pending_ is copied whole, so mouse, buttons and flags persist across pumps until the script
  // changes them.
  current_ = pending_;
  pending_.wheel = {};  // wheel movement and key events belong to one pump
  pending_.key_events.clear();
  keyboard_.begin_pump();
  for (auto [key, down] : current_.key_events) keyboard_.key_event(key, down);
  keyboard_.end_pump(clock_.monotonic());
  // on_update sees pending_ after the clears, so whatever it sets shapes the following pump.
  if (on_update) on_update(record_.updates, pending_);
  return std::nullopt;
}

bool FakeShell::mouse_down(MouseButton button) const {
  switch (button) {
    case MouseButton::left:
      return current_.left;
    case MouseButton::middle:
      return current_.middle;
    case MouseButton::right:
      return current_.right;
  }
  return false;
}

void FakeShell::warp_mouse(float x, float y) {
  record_.warps.push_back({x, y});
  // The pointer itself moves; the next pump reports it there.
  pending_.mouse = MousePosition{x, y};
}

ShellFactory FakeShellFactory::factory() {
  return [this](const std::string& title, std::uint64_t width, std::uint64_t height,
                const WindowSettings& settings) -> ShellOpen {
    // The size check runs before fail_with, so a bad size reports its own error.
    if (auto error = check_window_size(width, height)) return {nullptr, *error};
    if (!fail_with.empty()) return {nullptr, fail_with};
    records.push_back(std::make_unique<FakeRecord>());
    FakeRecord& record = *records.back();
    record.title = title;
    record.width = width;
    record.height = height;
    record.settings = settings;
    // The shell keeps a reference to *clock, so clock must be set before any window is made.
    auto shell = std::make_unique<FakeShell>(*clock, record);
    made.push_back(shell.get());
    return {std::move(shell), {}};
  };
}

}  // namespace kest::window
