// The wire format of the TCP messaging: one UTF-8 line per message, ended by
// a line feed. Reading is buffered and bounded; writing is complete or fails.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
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
  kError,  // read error, invalid UTF-8, an over-long line, or a line cut by
           // a reset (a last line without a line feed arrives only at a
           // clean end of the stream)
};

// The error the writer's send took from the connection. The kernel keeps a
// reset's error for the first call that asks (after the peer's end of stream
// EPIPE, before it ECONNRESET), so when the writer's send took it, the reader
// deciding how the stream ended learns it here.
class SendError {
 public:
  // Marks a send under way; end() with its errno (0 when it succeeded). The
  // mark precedes the send, so a reader that finds the error already taken
  // sees the send that took it under way, or its error.
  void begin() { sending_.store(true); }
  void end(int error);
  // Waits out a send under way, then the first error a send took; 0 when none.
  int settled() const;

 private:
  std::atomic<bool> sending_{false};
  std::atomic<int> first_{0};
};

// How a connection's stream ended, as far as this side can tell: shared by
// the connection's reader and by whoever cuts the connection. Whether the
// peer ended its stream cleanly is decided once, at the first ask, and kept
// (the socket's pending error is read, and so cleared, then).
class StreamEnd {
 public:
  // `writer` is what the writer of the same connection learnt from its sends.
  explicit StreamEnd(const SendError* writer = nullptr) : writer_(writer) {}
  // Whether the peer had ended its stream cleanly, before any reset, when
  // this was first asked.
  bool peer_ended(int fd);
  // This side cuts the connection: decides first whether the peer's end came
  // before (everything it sent is then here, whole). Call it before shutting
  // the reading side, so that a receive ended by the shutdown always finds
  // the decision made from the moment of the cut, never from a later one.
  void cut(int fd);
  bool is_cut() const { return cut_.load(); }

 private:
  const SendError* writer_;
  std::mutex mutex_;
  std::optional<bool> peer_ended_;
  std::atomic<bool> cut_{false};
};

class LineReader {
 public:
  // Once `end` is cut (this side cut the connection), what is read is an
  // error, so a line cut short never reaches the inbox as a whole one;
  // unless the peer had already ended its stream cleanly at the cut, which
  // leaves all it sent here to read. Without `end`, the reader keeps its own.
  explicit LineReader(int fd, StreamEnd* end = nullptr) : fd_(fd), end_(end ? end : &own_end_) {}
  LineRead next(LineText& line);
  // True when the next line is already complete in the buffer, so next()
  // will return it without waiting.
  bool has_buffered_line() const;

 private:
  int fd_;
  StreamEnd own_end_;
  StreamEnd* end_;
  std::array<char, 8192> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_of_data_ = 0;
};

// How far the writer of a connection has come: bytes of its line written,
// and since when (steady clock, nanoseconds; 0 while it makes progress) it
// has held lines without getting on with them: from a line queued while it
// made no progress, or from its first wait for the peer. That ends only with
// kResumedBytes written since, or with the line done: a peer that reads
// nothing may still take a few bytes now and then.
struct WriteProgress {
  static constexpr std::size_t kResumedBytes = std::size_t{256} << 10;
  std::atomic<std::size_t> written{0};
  std::atomic<std::int64_t> waiting_since{0};
  std::atomic<std::size_t> total{0};  // bytes written on the connection
  std::atomic<std::size_t> total_at_wait{0};
  SendError error;

  // Marks the start of a wait unless one is on.
  void wait_from(std::int64_t now) {
    std::int64_t none = 0;
    if (waiting_since.compare_exchange_strong(none, now)) total_at_wait.store(total.load());
  }
};

std::int64_t steady_now_ns();

// Writes the text and one line feed completely, without SIGPIPE. With a
// `stop` descriptor, waiting for the peer ends (false) once it is readable;
// `progress`, when given, follows the bytes written.
bool write_line(int fd, std::string_view text, int stop = -1, WriteProgress* progress = nullptr);

// Removes every trailing carriage return and line feed, in any order.
std::string_view strip_line_end(std::string_view line);

// Each invalid sequence (a maximal ill-formed part) becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace kest::net
