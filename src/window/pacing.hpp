// Frame pacing: the update-rate limit of a window and the rules that choose it.
//
// The limit is an interval; each window update first sleeps until that much
// time has passed since the end of the previous update's wait. The interval
// comes from KEST_FPS_CAP when it holds a number, else from the vsync switch
// and the monitor's refresh rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "window/clock.hpp"

namespace kest::window {

// The interval used for "no cap": practically no wait at all.
inline constexpr std::chrono::nanoseconds kUncappedInterval = std::chrono::microseconds(10);

// KEST_FPS_CAP as an unsigned 64-bit decimal (digits with one optional leading
// "+"); nothing for unset text, empty text, other characters or overflow.
std::optional<std::uint64_t> parse_fps_cap(std::optional<std::string_view> text);

// 1 / rate seconds, computed in 32-bit floats and rounded to whole nanoseconds.
std::chrono::nanoseconds rate_interval(std::uint64_t rate);

// The pacing rule: a cap of 0 is uncapped and n > 0 paces at n per second;
// without a cap, vsync off is uncapped and vsync on paces at the refresh rate
// (asked of `refresh_hz` only then), at least 30.
std::chrono::nanoseconds frame_rate_limit(std::optional<std::string_view> fps_cap, bool vsync,
                                          const std::function<std::int32_t()>& refresh_hz);

// set_target_fps: fps raised to at least 1 (NaN counts as 1), truncated to a
// whole number, then as rate_interval.
std::chrono::nanoseconds target_fps_interval(double fps);

// The sleep of the window update.
class Pacer {
 public:
  void set_interval(std::chrono::nanoseconds interval) { interval_ = interval; }
  std::chrono::nanoseconds interval() const { return interval_; }

  // Sleeps until the interval has passed since the end of the previous wait,
  // then notes the time. The first wait does not sleep.
  void wait(Clock& clock);

 private:
  std::chrono::nanoseconds interval_{0};
  std::optional<std::chrono::nanoseconds> last_;
};

}  // namespace kest::window
