// The queues between the network threads and the script thread: the inbox of
// received lines, the connection events, and the per-connection channel of
// outgoing lines. All are bounded in entries, and those that hold peer or
// script text also in bytes, so one peer sending (or refusing to read) long
// lines cannot make them grow past a few tens of megabytes. The outgoing
// channels are also bounded together, lines being written included, so many
// peers that refuse to read cannot make them hold a few gigabytes between
// them.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/guarded.hpp"
#include "net/line_io.hpp"
#include "net/line_text.hpp"
#include "net/socket.hpp"

namespace kest::net {

inline constexpr std::size_t kInboxLimit = 4096;
inline constexpr std::size_t kEventsLimit = 256;
inline constexpr std::size_t kChannelLimit = 4096;
inline constexpr std::size_t kInboxByteLimit = std::size_t{64} << 20;
inline constexpr std::size_t kChannelByteLimit = std::size_t{64} << 20;
// All outgoing channels of the network state together (the process holds at
// most one state).
inline constexpr std::size_t kOutgoingByteLimit = std::size_t{256} << 20;

struct InboxEntry {
  std::uint64_t id;  // connection id on a server, 0 on a client
  LineText line;
};

// A queue that discards its oldest entries to make room beyond `Limit`
// entries.
template <class T, std::size_t Limit>
class DroppingQueue {
 public:
  void push(T entry) {
    auto held = held_.lock();
    if (!held) return;
    if (held->size() >= Limit) held->pop_front();
    held->push_back(std::move(entry));
  }
  std::deque<T> take_all() {
    auto held = held_.lock();
    if (!held) return {};
    return std::exchange(*held, {});
  }

 private:
  Guarded<std::deque<T>> held_;
};

using NetEvents = DroppingQueue<std::string, kEventsLimit>;

// Received lines, oldest first, at most kInboxLimit of them and kInboxByteLimit
// bytes of text. Past either bound the connection holding the most (lines or
// bytes, as the bound; the line just come not counted; the oldest line of
// equals) loses its oldest line, so a peer that floods loses its own lines and
// not those of peers that send at a normal rate. The newest line is always
// kept. Taking the oldest line costs the same however many peers hold lines.
class NetInbox {
 public:
  void push(InboxEntry entry);
  // Several entries under one lock, oldest first. A line dropped for the
  // bounds is left in the batch, so it is freed after the lock when the
  // caller clears the batch.
  void push_all(std::vector<InboxEntry>& batch);
  std::optional<InboxEntry> pop();
  // Where the readers' long lines take their memory from and give it back.
  const std::shared_ptr<LinePool>& line_pool() const { return pool_; }

 private:
  struct Line {
    std::uint64_t arrival;
    LineText text;
  };
  struct Sender {
    std::deque<Line> lines;
    std::size_t bytes = 0;
  };
  struct Arrival {
    std::uint64_t arrival;
    std::uint64_t id;
  };
  struct Held {
    std::map<std::uint64_t, Sender> senders;
    // The sender of every held line in the order they came, so the oldest
    // is found without looking at every sender. A line dropped past a bound
    // leaves its entry behind until it comes to the front, or until such
    // entries are as many as the lines held.
    std::deque<Arrival> arrivals;
    std::size_t lines = 0;
    std::size_t bytes = 0;
    std::uint64_t next_arrival = 0;

    // Takes the entry's line; the last line dropped for the bounds takes
    // its place.
    void add(InboxEntry& entry);
    bool held(const Arrival& entry) const;
    std::optional<InboxEntry> take_oldest();
    // The sender that gives up a line past a bound; end() when none can.
    std::map<std::uint64_t, Sender>::iterator fullest(std::uint64_t newest_id,
                                                      std::size_t newest_bytes);
    InboxEntry take_front(std::map<std::uint64_t, Sender>::iterator sender);
  };

  Guarded<Held> held_;
  std::shared_ptr<LinePool> pool_ = std::make_shared<LinePool>();
};

// The bytes of the lines waiting in the outgoing channels of one network
// state, each line counted once however many channels hold it, against the
// bound of all of them together. Lines count themselves (OutgoingLine), so
// the total is right whichever thread lets a line go.
class OutgoingBudget {
 public:
  explicit OutgoingBudget(std::size_t limit = kOutgoingByteLimit) : limit_(limit) {}

  std::size_t waiting() const { return waiting_.load(); }
  // True when `bytes` more still fit beside the waiting ones.
  bool fits(std::size_t bytes) const { return bytes <= limit_ - std::min(waiting(), limit_); }

 private:
  friend class OutgoingLine;
  std::atomic<std::size_t> waiting_{0};
  const std::size_t limit_;
};

// One outgoing line, shared by every channel it is queued on, so a line sent
// to all peers is held once. Its bytes count in the budget from when it is
// made until the last channel lets it go, after its writer is done with it.
class OutgoingLine {
 public:
  OutgoingLine(std::shared_ptr<OutgoingBudget> budget, std::string text)
      : budget_(std::move(budget)), text_(std::make_shared<const std::string>(std::move(text))) {
    budget_->waiting_ += text_->size();
  }
  ~OutgoingLine() { budget_->waiting_ -= text_->size(); }
  OutgoingLine(const OutgoingLine&) = delete;
  OutgoingLine& operator=(const OutgoingLine&) = delete;

  std::size_t size() const { return text_->size(); }
  const std::shared_ptr<const std::string>& text() const { return text_; }

 private:
  std::shared_ptr<OutgoingBudget> budget_;
  std::shared_ptr<const std::string> text_;
};

// Outgoing lines of one connection: many senders, one writer thread. A send
// never blocks: it is refused when the channel is closed, already holds
// kChannelLimit lines, or would hold more than kChannelByteLimit bytes of
// text (the caller then drops the connection). A line into an empty channel
// is always taken, however long. The line being written stays held (and
// counted in the budget) until its writer asks for the next or the channel
// closes; closing also ends the writer's wait for its peer.
class LineChannel {
 public:
  enum class Send { kQueued, kFull, kClosed };

  Send send(std::shared_ptr<const OutgoingLine> line);
  // True when the channel is open and would refuse a line of `bytes` as full.
  bool full_for(std::size_t bytes);
  // Bytes of the lines waiting here and of the one being written (0 once
  // closed), shared ones included.
  std::size_t waiting_bytes();
  // The same, but only what is left to write of the line being written.
  std::size_t left_bytes();
  // Since when (steady clock, nanoseconds) the lines here have waited for
  // the writer to get on with them (see WriteProgress); 0 while it does.
  std::int64_t waiting_since() const { return progress_.waiting_since.load(); }
  bool open();
  // Lets the line being written go, then blocks until a line is waiting (it
  // becomes the one being written; its text is returned) or the channel is
  // closed (null).
  std::shared_ptr<const std::string> receive();
  // Wakes the writer; lines still queued are dropped. True when this closed
  // the channel while a line was being written, which the peer then has
  // only in part.
  bool close();

  // The writer's side: what it reports and the descriptor that ends its
  // waits (readable once the channel is closed).
  WriteProgress& progress() { return progress_; }
  int stop_fd() const { return stop_.fd(); }
  // How the connection's stream ended, shared with its reader; once cut,
  // the reader delivers nothing more unless the peer's end came first.
  StreamEnd& stream_end() { return stream_end_; }
  bool abandoned() const { return stream_end_.is_cut(); }

 private:
  bool full_for_locked(std::size_t bytes) const;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<const OutgoingLine>> lines_;
  std::size_t bytes_ = 0;  // text bytes of the lines in lines_
  std::shared_ptr<const OutgoingLine> writing_;
  bool closed_ = false;
  WriteProgress progress_;
  WakeUp stop_;
  StreamEnd stream_end_{&progress_.error};
};

}  // namespace kest::net
