// The display query: the monitor's refresh rate, read from the output of
// `xrandr --current`. Width and height are fixed answers.
#pragma once

#include <cstdint>
#include <string_view>

namespace kest::window {

struct MonitorInfo {
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::int32_t refresh_hz = 60;
};

inline constexpr std::int32_t kDefaultRefreshHz = 60;

// The largest starred rate in 24..1000 of an xrandr listing, else 60. Every
// white-space separated piece that holds "*" is stripped at both ends of all
// but digits and "." and read as a number, rounded half away from zero.
std::int32_t parse_refresh_rate(std::string_view xrandr_output);

// Runs `xrandr --current` (found through PATH) anew. A program that cannot be
// started or fails gives 60; nothing is printed.
MonitorInfo query_monitor_mode();

}  // namespace kest::window
