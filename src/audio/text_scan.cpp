/*
 * Reads strict unsigned decimal numbers and whole files into strings. Host error codes become the
 * system's error texts, and text reads also reject invalid UTF-8.
 */
#include "audio/text_scan.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "host/files.hpp"
#include "host/read_failure.hpp"

namespace kest::audio {

std::optional<std::uint64_t> parse_unsigned_text(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checks for overflow before multiplying, so "18446744073709551616" is rejected at its last
    // digit.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Outcome<std::string> read_file_bytes(const std::string& path) {
  std::string bytes;
  if (int err = read_regular_file(path, bytes, kMaxWholeFileBytes)) {
    return Outcome<std::string>::fail(read_failure_os_text(err));
  }
  return Outcome<std::string>::ok(std::move(bytes));
}

Outcome<std::string> read_text_file(const std::string& path) {
  Outcome<std::string> read = read_file_bytes(path);
  if (read && !is_valid_utf8(*read.value)) return Outcome<std::string>::fail(kNotUtf8Text);
  return read;
}

}  // namespace kest::audio
