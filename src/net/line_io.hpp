// The wire format of the TCP messaging: one UTF-8 line per message, ended by
// a line feed. Reading is buffered and bounded; writing is complete or fails.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/line_text.hpp"

namespace kest::net {

// A line longer than this (line feed not counted) ends the connection, so a
// peer that never sends a line feed cannot grow the reader without bound.
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;

enum class LineRead {
  kLine,   // a line, its trailing carriage returns and line feeds removed
  kEnd,    // end of the stream with nothing pending
  kError,  // read error, invalid UTF-8 or an over-long line
};

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  LineRead next(LineText& line);
  // True when the next line is already complete in the buffer, so next()
  // will return it without waiting.
  bool has_buffered_line() const;

 private:
  int fd_;
  std::array<char, 8192> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Writes the text and one line feed completely, without SIGPIPE.
bool write_line(int fd, std::string_view text);

// Removes every trailing carriage return and line feed, in any order.
std::string_view strip_line_end(std::string_view line);

// Each invalid sequence (a maximal ill-formed part) becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace kest::net
