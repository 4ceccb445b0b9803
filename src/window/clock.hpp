// Time as the window engine sees it: a monotonic clock for pacing and phase
// timing, the wall clock for the frame-rate report, and a sleep. The real
// clock serves the program; a fake one lets tests run frame loops instantly.
#pragma once

#include <chrono>

namespace kest::window {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual std::chrono::nanoseconds monotonic() = 0;
  // Wall-clock seconds since the Unix epoch (0 when the clock lies before it).
  virtual double wall_seconds() = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The process's real clocks; stateless, shared by every window.
Clock& system_clock();

// A clock that moves only when told to or when slept on.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(double wall_start = 1000.0) : wall_start_(wall_start) {}

  std::chrono::nanoseconds monotonic() override { return now_; }
  double wall_seconds() override {
    return wall_start_ + std::chrono::duration<double>(now_).count();
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    if (duration.count() > 0) {
      now_ += duration;
      slept_ += duration;
    }
  }

  void advance(std::chrono::nanoseconds duration) { now_ += duration; }
  // Total time spent in sleep_for.
  std::chrono::nanoseconds slept() const { return slept_; }

 private:
  double wall_start_;
  std::chrono::nanoseconds now_{0};
  std::chrono::nanoseconds slept_{0};
};

}  // namespace kest::window
