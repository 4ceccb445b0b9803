/*
 * Provides the process-wide Clock. One function-local SystemClock reads steady_clock for monotonic
 * time and system_clock for wall seconds, and sleeps the calling thread.
 */
#include "window/clock.hpp"

#include <thread>

namespace kest::window {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::nanoseconds monotonic() override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  double wall_seconds() override {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    double seconds = std::chrono::duration<double>(since_epoch).count();
    return seconds > 0 ? seconds : 0.0;
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    // Zero or negative durations return at once without sleeping.
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace kest::window
