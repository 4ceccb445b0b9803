#include "net/queues.hpp"

#include <algorithm>

namespace kest::net {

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

std::shared_ptr<const std::string> LineChannel::receive() {
  std::unique_lock lock(mutex_);
  // The written line stops counting here unless another channel holds it.
  writing_.reset();
  ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
  if (closed_) return nullptr;
  writing_ = std::move(lines_.front());
  lines_.pop_front();
  bytes_ -= writing_->size();
  return writing_->text();
}

void LineChannel::close() {
  std::deque<std::shared_ptr<const OutgoingLine>> dropped;
  std::shared_ptr<const OutgoingLine> writing;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(lines_);
    writing = std::move(writing_);
    bytes_ = 0;
  }
  ready_.notify_all();
}

}  // namespace kest::net
