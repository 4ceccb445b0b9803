// The queues between the network threads and the script thread: the inbox of
// received lines, the connection events, and the per-connection channel of
// outgoing lines. All are bounded in entries, and those that hold peer or
// script text also in bytes, so one peer sending (or refusing to read) long
// lines cannot make them grow past a few tens of megabytes.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/guarded.hpp"

namespace kest::net {

inline constexpr std::size_t kInboxLimit = 4096;
inline constexpr std::size_t kEventsLimit = 256;
inline constexpr std::size_t kChannelLimit = 4096;
inline constexpr std::size_t kInboxByteLimit = std::size_t{64} << 20;
inline constexpr std::size_t kChannelByteLimit = std::size_t{64} << 20;
inline constexpr std::size_t kNoByteLimit = static_cast<std::size_t>(-1);

struct InboxEntry {
  std::uint64_t id;  // connection id on a server, 0 on a client
  std::string line;
};

// The bytes an entry counts for against a queue's byte limit: its text.
inline std::size_t queued_bytes(const InboxEntry& entry) { return entry.line.size(); }
inline std::size_t queued_bytes(const std::string& text) { return text.size(); }

// A queue that discards its oldest entries to make room beyond `Limit`
// entries or `ByteLimit` bytes of text. The newest entry is always kept.
template <class T, std::size_t Limit, std::size_t ByteLimit = kNoByteLimit>
class DroppingQueue {
 public:
  void push(T entry) {
    auto held = held_.lock();
    if (!held) return;
    held->add(std::move(entry));
  }
  // Several entries under one lock, oldest first.
  void push_all(std::vector<T>& batch) {
    auto held = held_.lock();
    if (!held) return;
    for (T& entry : batch) held->add(std::move(entry));
  }
  std::optional<T> pop() {
    auto held = held_.lock();
    if (!held || held->entries.empty()) return std::nullopt;
    return held->take_front();
  }
  std::deque<T> take_all() {
    auto held = held_.lock();
    if (!held) return {};
    held->bytes = 0;
    return std::exchange(held->entries, {});
  }

 private:
  struct Held {
    std::deque<T> entries;
    std::size_t bytes = 0;  // queued_bytes summed over entries

    void add(T entry) {
      const std::size_t size = queued_bytes(entry);
      while (!entries.empty() &&
             (entries.size() >= Limit || size > ByteLimit - std::min(bytes, ByteLimit))) {
        take_front();
      }
      bytes += size;
      entries.push_back(std::move(entry));
    }
    T take_front() {
      T entry = std::move(entries.front());
      entries.pop_front();
      bytes -= queued_bytes(entry);
      return entry;
    }
  };

  Guarded<Held> held_;
};

using NetInbox = DroppingQueue<InboxEntry, kInboxLimit, kInboxByteLimit>;
using NetEvents = DroppingQueue<std::string, kEventsLimit>;

// Outgoing lines of one connection: many senders, one writer thread. A send
// never blocks: it is refused when the channel is closed, already holds
// kChannelLimit lines, or would hold more than kChannelByteLimit bytes of
// text (the caller then drops the connection). A line into an empty channel
// is always taken, however long.
class LineChannel {
 public:
  enum class Send { kQueued, kFull, kClosed };

  Send send(std::string text);
  // Blocks until a line is waiting (returned) or the channel is closed and
  // drained (nullopt).
  std::optional<std::string> receive();
  // Wakes the writer; lines still queued are dropped.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  std::size_t bytes_ = 0;  // text bytes held in lines_
  bool closed_ = false;
};

}  // namespace kest::net
