// The queues between the network threads and the script thread: the inbox of
// received lines, the connection events, and the per-connection channel of
// outgoing lines. All are bounded.
#pragma once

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

struct InboxEntry {
  std::uint64_t id;  // connection id on a server, 0 on a client
  std::string line;
};

// A queue that discards its oldest entry to make room beyond `Limit`.
template <class T, std::size_t Limit>
class DroppingQueue {
 public:
  void push(T entry) {
    auto queue = entries_.lock();
    if (!queue) return;
    if (queue->size() >= Limit) queue->pop_front();
    queue->push_back(std::move(entry));
  }
  // Several entries under one lock, oldest first.
  void push_all(std::vector<T>& batch) {
    auto queue = entries_.lock();
    if (!queue) return;
    for (T& entry : batch) {
      if (queue->size() >= Limit) queue->pop_front();
      queue->push_back(std::move(entry));
    }
  }
  std::optional<T> pop() {
    auto queue = entries_.lock();
    if (!queue || queue->empty()) return std::nullopt;
    T entry = std::move(queue->front());
    queue->pop_front();
    return entry;
  }
  std::deque<T> take_all() {
    auto queue = entries_.lock();
    if (!queue) return {};
    return std::exchange(*queue, {});
  }

 private:
  Guarded<std::deque<T>> entries_;
};

using NetInbox = DroppingQueue<InboxEntry, kInboxLimit>;
using NetEvents = DroppingQueue<std::string, kEventsLimit>;

// Outgoing lines of one connection: many senders, one writer thread. A send
// never blocks: it is refused when the channel is closed or already holds
// kChannelLimit lines (the caller then drops the connection).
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
  bool closed_ = false;
};

}  // namespace kest::net
