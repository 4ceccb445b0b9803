// The display query: the monitor's refresh rate, read from the output of
// `xrandr --current`. Width and height are fixed answers.
#pragma once

#include <cstdint>
#include <optional>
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

// The same query in two halves: the program starts at construction and runs
// while the caller goes on; answer() waits for its output (at most once).
// A query dropped unanswered stops the program and reaps it.
class MonitorQuery {
 public:
  MonitorQuery();
  ~MonitorQuery();
  MonitorQuery(MonitorQuery&& other) noexcept;
  MonitorQuery& operator=(MonitorQuery&& other) noexcept;
  MonitorQuery(const MonitorQuery&) = delete;
  MonitorQuery& operator=(const MonitorQuery&) = delete;

  MonitorInfo answer();

 private:
  // Closes the output and reaps the program (killed first when `stop`); its
  // wait status, or nothing when there was none to wait for.
  std::optional<int> end(bool stop);

  int pid_ = -1;
  int output_fd_ = -1;
};

}  // namespace kest::window
