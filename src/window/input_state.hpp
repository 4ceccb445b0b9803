// The keyboard as a shell sees it over its event pumps, built from key events
// alone: per key whether it is held and since which pump, the presses of the
// last pump in arrival order with the shift state of their moment, and the
// auto-repeat of held keys (after 0.25 s, then every 0.05 s).
//
// A pump is begin_pump(), the key events in arrival order, end_pump(now).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "window/keys.hpp"

namespace kest::window {

inline constexpr std::chrono::nanoseconds kRepeatDelay = std::chrono::milliseconds(250);
inline constexpr std::chrono::nanoseconds kRepeatPeriod = std::chrono::milliseconds(50);

// One typed key: a press or a repeat, with shift as it was then.
struct KeyPress {
  KeyCode key;
  bool shift;
};

class KeyboardState {
 public:
  void begin_pump();
  // A key went down or up (repeats from the system are not passed in).
  void key_event(KeyCode key, bool down);
  void end_pump(std::chrono::nanoseconds now);

  bool held(KeyCode key) const { return key < kKeyCount && down_[key]; }
  // Seconds the key has been held as of the last pump: -1 while up, 0 at the
  // first pump that finds it newly held.
  double held_time(KeyCode key) const;
  // The key went down during the last pump, also when it came up again
  // before the pump ended.
  bool went_down(KeyCode key) const { return key < kKeyCount && fresh_[key]; }
  bool shift_held() const { return held(keys::left_shift) || held(keys::right_shift); }
  // Presses of the last pump in arrival order, then the repeats of held keys
  // in ascending key order.
  std::span<const KeyPress> presses() const { return presses_; }
  // Pumps so far; tells one pump's presses from the next.
  std::uint64_t pump_count() const { return pumps_; }

 private:
  std::array<bool, kKeyCount> down_{};
  std::array<bool, kKeyCount> fresh_{};
  std::array<bool, kKeyCount> seen_{};  // held at the end of the previous pump
  std::array<std::chrono::nanoseconds, kKeyCount> since_{};
  std::vector<KeyPress> presses_;
  std::chrono::nanoseconds now_{0};
  std::chrono::nanoseconds previous_{0};
  std::uint64_t pumps_ = 0;
};

}  // namespace kest::window
