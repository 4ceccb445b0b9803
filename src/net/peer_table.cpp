/*
 * Keeps the latest announcement of each sender address in an ordered map. record prunes entries
 * that fail is_recent before inserting, and evicts the earliest arrival when the table is full.
 * listing emits only recent entries, in address order.
 */
#include "net/peer_table.hpp"

#include <algorithm>

#include "net/line_io.hpp"

namespace kest::net {

bool PeerTable::is_recent(const Entry& entry, PeerClock::time_point now) {
  // Listed while the age in whole seconds is at most 4; an arrival after
  // `now` (another thread's clock reading) counts as recent too.
  if (entry.arrived > now) return true;
  // Truncation sets the cutoff: an age of 4.9 s counts as 4 and is listed, while 5.0 s counts as 5
  // and is not.
  return std::chrono::duration_cast<std::chrono::seconds>(now - entry.arrived).count() <= 4;
}

void PeerTable::record(const std::string& address, std::string message, PeerClock::time_point now) {
  std::erase_if(entries_, [&](const auto& item) { return !is_recent(item.second, now); });
  // A sender already present only overwrites its entry, so evicting for a new one keeps the size
  // at kPeerTableLimit.
  if (entries_.size() >= kPeerTableLimit && !entries_.contains(address)) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
      return a.second.arrived < b.second.arrived;
    });
    entries_.erase(oldest);
  }
  entries_[address] = Entry{std::move(message), now};
}

std::string PeerTable::listing(PeerClock::time_point now) const {
  std::string text;
  for (const auto& [address, entry] : entries_) {
    if (!is_recent(entry, now)) continue;
    text += address;
    text += '|';
    text += entry.message;
    text += '\n';
  }
  return text;
}

std::string announcement_text(std::string_view datagram) {
  std::string text = decode_utf8_lossy(datagram);
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace kest::net
