/*
 * Reads the system clock as fractional Unix seconds, turns an errno value into text, and writes
 * raw bytes to standard output.
 */
#include "runtime/host_io.hpp"


#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace kest {

double unix_time_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch yields 0.
  if (since.count() < 0) return 0.0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  // Splitting off the whole seconds keeps sub-second precision: 1.5 s gives 1 + 500000000 / 1e9.
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

bool write_stdout(std::string_view text) noexcept {
  // Nothing to write counts as success. Otherwise any short write returns false.
  if (text.empty()) return true;
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

}  // namespace kest
