#include "window/input_state.hpp"

namespace kest::window {
namespace {

// Repeats due by held time t: none before the delay, then one per period.
std::int64_t repeats_by(std::chrono::nanoseconds t) {
  if (t < kRepeatDelay) return 0;
  return (t - kRepeatDelay) / kRepeatPeriod + 1;
}

}  // namespace

void KeyboardState::begin_pump() {
  presses_.clear();
  fresh_.fill(false);
}

void KeyboardState::key_event(KeyCode key, bool down) {
  if (key >= kKeyCount) return;
  if (down) {
    if (down_[key]) return;
    down_[key] = true;
    fresh_[key] = true;
    presses_.push_back({key, shift_held()});
  } else {
    down_[key] = false;
  }
}

void KeyboardState::end_pump(std::chrono::nanoseconds now) {
  previous_ = now_;
  now_ = now;
  pumps_ += 1;
  bool shift = shift_held();
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    if (!down_[k]) {
      seen_[k] = false;
      continue;
    }
    if (fresh_[k] || !seen_[k]) {
      since_[k] = now;  // found newly held: the held time starts at 0
      seen_[k] = true;
      continue;
    }
    if (repeats_by(now - since_[k]) > repeats_by(previous_ - since_[k])) {
      presses_.push_back({static_cast<KeyCode>(k), shift});
    }
  }
}

double KeyboardState::held_time(KeyCode key) const {
  if (key >= kKeyCount || !down_[key] || !seen_[key]) return -1.0;
  return std::chrono::duration<double>(now_ - since_[key]).count();
}

}  // namespace kest::window
