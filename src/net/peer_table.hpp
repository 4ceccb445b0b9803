// What the discovery receiver has heard: the last announcement of each sender
// address and when it arrived. Entries older than five seconds are neither
// listed nor kept, and the table holds at most kPeerTableLimit senders, so
// forged sender addresses cannot grow it without bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kest::net {

inline constexpr std::size_t kPeerTableLimit = 256;
inline constexpr std::size_t kDatagramBytes = 512;  // longer datagrams are cut

using PeerClock = std::chrono::steady_clock;

class PeerTable {
 public:
  // Sets the sender's entry, first pruning stale ones; a new sender in a full
  // table replaces the oldest entry.
  void record(const std::string& address, std::string message, PeerClock::time_point now);
  // "{address}|{message}\n" for every sender heard in the last five seconds.
  std::string listing(PeerClock::time_point now) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string message;
    PeerClock::time_point arrived;
  };
  static bool is_recent(const Entry& entry, PeerClock::time_point now);

  std::map<std::string, Entry> entries_;
};

// A received datagram as listed: UTF-8 with invalid sequences as U+FFFD, and
// each line feed and carriage return turned into a space.
std::string announcement_text(std::string_view datagram);

}  // namespace kest::net
