/*
 * Turns the cap text, the vsync switch or a target rate into a pacing interval, and Pacer sleeps
 * each update up to it. Every rate goes through rate_interval: 100 per second gives the float
 * 0.0099999998 and rounds to 10000000 ns.
 */
#include "window/pacing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kest::window {

std::optional<std::uint64_t> parse_fps_cap(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Stops before value * 10 + digit would pass 2^64 - 1, so any larger number gives nothing and
    // the vsync rule decides.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::chrono::nanoseconds rate_interval(std::uint64_t rate) {
  float seconds = 1.0f / static_cast<float>(rate);
  // long double holds the product of a float and 1e9 exactly, so the rounding
  // is the only one.
  long double ns = static_cast<long double>(seconds) * 1e9L;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llroundl(ns)));
}

std::chrono::nanoseconds frame_rate_limit(std::optional<std::string_view> fps_cap, bool vsync,
                                          const std::function<std::int32_t()>& refresh_hz) {
  if (auto cap = parse_fps_cap(fps_cap)) {
    return *cap == 0 ? kUncappedInterval : rate_interval(*cap);
  }
  if (!vsync) return kUncappedInterval;
  std::int32_t rate = refresh_hz();
  // Every answer under 31, even 0 or a negative one, paces at 30.
  if (rate < 31) rate = 30;
  return rate_interval(static_cast<std::uint64_t>(rate));
}

std::chrono::nanoseconds target_fps_interval(double fps) {
  double raised = std::isnan(fps) ? 1.0 : std::max(fps, 1.0);
  // Saturating conversion: 2^64 and above give the largest value.
  std::uint64_t whole = raised >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(raised);
  // An infinite fps saturates, and 1 / 2^64 seconds rounds to a 0 ns interval.
  return rate_interval(whole);
}

void Pacer::wait(Clock& clock) {
  if (last_) {
    std::chrono::nanoseconds due = *last_ + interval_;
    std::chrono::nanoseconds now = clock.monotonic();
    if (now < due) clock.sleep_for(due - now);
  }
  // The time is taken after the sleep, so a late update waits the full interval from now instead
  // of catching up.
  last_ = clock.monotonic();
}

}  // namespace kest::window
