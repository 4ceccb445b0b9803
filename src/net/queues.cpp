#include "net/queues.hpp"

#include <algorithm>

namespace kest::net {

LineChannel::Send LineChannel::send(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return Send::kClosed;
    if (lines_.size() >= kChannelLimit) return Send::kFull;
    if (!lines_.empty() && text.size() > kChannelByteLimit - std::min(bytes_, kChannelByteLimit)) {
      return Send::kFull;
    }
    bytes_ += text.size();
    lines_.push_back(std::move(text));
  }
  ready_.notify_one();
  return Send::kQueued;
}

std::optional<std::string> LineChannel::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
  if (closed_) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  bytes_ -= line.size();
  return line;
}

void LineChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    lines_.clear();
    bytes_ = 0;
  }
  ready_.notify_all();
}

}  // namespace kest::net
