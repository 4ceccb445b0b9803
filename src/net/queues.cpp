#include "net/queues.hpp"

#include <algorithm>

namespace kest::net {

void NetInbox::push(InboxEntry entry) {
  auto held = held_.lock();
  if (!held) return;
  held->add(entry);  // a dropped line goes with `entry`, after the lock
}

void NetInbox::push_all(std::vector<InboxEntry>& batch) {
  auto held = held_.lock();
  if (!held) return;
  for (InboxEntry& entry : batch) held->add(entry);
}

std::optional<InboxEntry> NetInbox::pop() {
  auto held = held_.lock();
  if (!held) return std::nullopt;
  return held->take_oldest();
}

std::optional<InboxEntry> NetInbox::Held::take_oldest() {
  while (!arrivals.empty()) {
    const Arrival oldest = arrivals.front();
    arrivals.pop_front();
    // Entries before the oldest held line are those of dropped lines.
    auto sender = senders.find(oldest.id);
    if (sender != senders.end() && sender->second.lines.front().arrival == oldest.arrival) {
      return take_front(sender);
    }
  }
  return std::nullopt;
}

// A sender loses lines only from its front, so an entry is held from the
// sender's oldest line on.
bool NetInbox::Held::held(const Arrival& entry) const {
  auto sender = senders.find(entry.id);
  return sender != senders.end() && sender->second.lines.front().arrival <= entry.arrival;
}

void NetInbox::Held::add(InboxEntry& entry) {
  const std::uint64_t id = entry.id;
  const std::size_t size = entry.line.size();
  Sender& sender = senders[id];
  arrivals.push_back({next_arrival, id});
  sender.lines.push_back(Line{next_arrival++, std::move(entry.line)});
  sender.bytes += size;
  ++lines;
  bytes += size;
  bool dropped = false;
  while (lines > kInboxLimit || bytes > kInboxByteLimit) {
    auto victim = fullest(id, size);
    if (victim == senders.end()) break;
    entry = take_front(victim);
    dropped = true;
  }
  if (!dropped) return;
  // A flooder's dropped lines are mostly the oldest of all.
  while (!arrivals.empty() && !held(arrivals.front())) arrivals.pop_front();
  if (arrivals.size() > 2 * lines + 64) {
    std::erase_if(arrivals, [&](const Arrival& entry) { return !held(entry); });
  }
}

std::map<std::uint64_t, NetInbox::Sender>::iterator NetInbox::Held::fullest(
    std::uint64_t newest_id, std::size_t newest_bytes) {
  const bool by_lines = lines > kInboxLimit;
  auto best = senders.end();
  std::size_t most = 0;
  for (auto sender = senders.begin(); sender != senders.end(); ++sender) {
    const bool newest = sender->first == newest_id;
    const std::size_t held_lines = sender->second.lines.size() - (newest ? 1 : 0);
    if (held_lines == 0) continue;
    const std::size_t amount =
        by_lines ? held_lines : sender->second.bytes - (newest ? newest_bytes : 0);
    if (best == senders.end() || amount > most ||
        (amount == most &&
         sender->second.lines.front().arrival < best->second.lines.front().arrival)) {
      best = sender;
      most = amount;
    }
  }
  return best;
}

InboxEntry NetInbox::Held::take_front(std::map<std::uint64_t, Sender>::iterator sender) {
  InboxEntry entry{sender->first, std::move(sender->second.lines.front().text)};
  sender->second.lines.pop_front();
  sender->second.bytes -= entry.line.size();
  --lines;
  bytes -= entry.line.size();
  if (sender->second.lines.empty()) senders.erase(sender);
  return entry;
}

bool LineChannel::full_for_locked(std::size_t bytes) const {
  if (closed_) return false;
  if (lines_.size() >= kChannelLimit) return true;
  return !lines_.empty() && bytes > kChannelByteLimit - std::min(bytes_, kChannelByteLimit);
}

LineChannel::Send LineChannel::send(std::shared_ptr<const OutgoingLine> line) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return Send::kClosed;
    if (full_for_locked(line->size())) return Send::kFull;
    bytes_ += line->size();
    lines_.push_back(std::move(line));
  }
  // Counts as waiting until the writer gets on with it.
  progress_.wait_from(steady_now_ns());
  ready_.notify_one();
  return Send::kQueued;
}

bool LineChannel::full_for(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  return full_for_locked(bytes);
}

bool LineChannel::open() {
  std::lock_guard lock(mutex_);
  return !closed_;
}

std::size_t LineChannel::waiting_bytes() {
  std::lock_guard lock(mutex_);
  return bytes_ + (writing_ ? writing_->size() : 0);
}

std::size_t LineChannel::left_bytes() {
  std::lock_guard lock(mutex_);
  if (!writing_) return bytes_;
  // The count may still be that of the line before only for the moment
  // between taking a line and starting to write it.
  const std::size_t written = std::min(progress_.written.load(), writing_->size());
  return bytes_ + writing_->size() - written;
}

std::shared_ptr<const std::string> LineChannel::receive() {
  std::unique_lock lock(mutex_);
  // The written line stops counting here unless another channel holds it.
  writing_.reset();
  ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
  if (closed_) return nullptr;
  writing_ = std::move(lines_.front());
  lines_.pop_front();
  progress_.written.store(0);
  bytes_ -= writing_->size();
  return writing_->text();
}

bool LineChannel::close() {
  std::deque<std::shared_ptr<const OutgoingLine>> dropped;
  std::shared_ptr<const OutgoingLine> writing;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    closed_ = true;
    dropped.swap(lines_);
    writing = std::move(writing_);
    bytes_ = 0;
  }
  stop_.raise();
  ready_.notify_all();
  // Text and line feed all written: the peer has the whole line.
  return writing != nullptr && progress_.written.load() <= writing->size();
}

}  // namespace kest::net
