#include "net/line_io.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/utf8.hpp"

namespace kest::net {

void SendError::end(int error) {
  if (error != 0) {
    int none = 0;
    first_.compare_exchange_strong(none, error);
  }
  sending_.store(false);
}

int SendError::settled() const {
  // A send that took the error returns at once; only a descheduled writer
  // makes this wait more than a moment.
  for (int turns = 0; sending_.load(); ++turns) {
    if (turns < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  return first_.load();
}

namespace {

// Whether the peer ended its stream cleanly, before any reset. A clean end
// leaves the connection waiting for this side to close, until a reset closes
// it; the reset leaves an error for the first call that asks: EPIPE when the
// peer had ended its stream before it, else ECONNRESET. Taken by a receive,
// it ended the read before this; taken by the writer's send, the writer
// tells. In any other state the peer has not ended its stream, or this side
// shut the connection first. A socket that is not TCP has no reset.
bool ended_cleanly(int fd, const SendError* writer) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return true;
  if (info.tcpi_state == TCP_CLOSE_WAIT) return true;
  if (info.tcpi_state != TCP_CLOSE) return false;
  int error = 0;
  size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  if (error == 0 && writer != nullptr) error = writer->settled();
  return error == EPIPE;
}

}  // namespace

bool StreamEnd::peer_ended(int fd) {
  std::lock_guard lock(mutex_);
  if (!peer_ended_) peer_ended_ = ended_cleanly(fd, writer_);
  return *peer_ended_;
}

void StreamEnd::cut(int fd) {
  if (fd >= 0) peer_ended(fd);  // without a socket (a join still connecting) no reader runs
  cut_.store(true);
}

// The reader asks how the peer ended only when a receive returned after a
// cut, or returned the end of the stream with part of a line pending. A cut
// closes only this side's reading: when the peer's end came before it,
// everything the peer sent is already here, whole; when it came after, the
// cut decided so before the shutdown, so a line finished and ended in
// between is not taken for one that was whole when the cut came.
LineRead LineReader::next(LineText& line) {
  line.clear();
  for (;;) {
    if (start_ < end_of_data_) {
      const char* begin = buffer_.data() + start_;
      std::size_t available = end_of_data_ - start_;
      auto* feed = static_cast<const char*>(std::memchr(begin, '\n', available));
      std::size_t take = feed ? static_cast<std::size_t>(feed - begin) : available;
      if (line.size() + take > kMaxLineBytes) return LineRead::kError;
      line.append(begin, take);
      start_ += take;
      if (feed) {
        ++start_;
        break;
      }
    }
    ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LineRead::kError;
    }
    if (end_->is_cut() && !end_->peer_ended(fd_)) return LineRead::kError;
    start_ = 0;
    end_of_data_ = static_cast<std::size_t>(got);
    if (got == 0) {
      if (line.empty()) return LineRead::kEnd;
      if (!end_->peer_ended(fd_)) return LineRead::kError;
      break;  // the last line arrives without its line feed
    }
  }
  if (!is_valid_utf8(line)) return LineRead::kError;
  line.truncate(strip_line_end(line).size());
  return LineRead::kLine;
}

bool LineReader::has_buffered_line() const {
  return std::memchr(buffer_.data() + start_, '\n', end_of_data_ - start_) != nullptr;
}

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Waits until the socket takes more or `stop` is readable; false on stop.
bool wait_writable(int fd, int stop) {
  pollfd waits[2] = {{fd, POLLOUT, 0}, {stop, POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (waits[1].revents != 0) return false;
    if (waits[0].revents != 0) return true;
  }
}

}  // namespace

bool write_line(int fd, std::string_view text, int stop, WriteProgress* progress) {
  char feed = '\n';
  iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {&feed, 1}};
  iovec* part = parts;
  int count = 2;
  std::size_t written = 0;
  while (count > 0) {
    msghdr message{};
    message.msg_iov = part;
    message.msg_iovlen = static_cast<std::size_t>(count);
    if (progress != nullptr) progress->error.begin();
    ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | (stop >= 0 ? MSG_DONTWAIT : 0));
    const int error = sent < 0 ? errno : 0;
    const bool again = error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
    if (progress != nullptr) progress->error.end(again ? 0 : error);
    if (sent < 0) {
      if (error == EINTR) continue;
      if (stop >= 0 && again) {
        if (progress != nullptr) progress->wait_from(steady_now_ns());
        if (!wait_writable(fd, stop)) return false;
        continue;
      }
      return false;
    }
    auto left = static_cast<std::size_t>(sent);
    written += left;
    if (progress != nullptr && sent > 0) {
      progress->written.store(written, std::memory_order_relaxed);
      const std::size_t total = progress->total.fetch_add(left) + left;
      if (total - progress->total_at_wait.load() >= WriteProgress::kResumedBytes ||
          written == text.size() + 1) {
        progress->waiting_since.store(0, std::memory_order_relaxed);
      }
    }
    while (count > 0 && left >= part->iov_len) {
      left -= part->iov_len;
      ++part;
      --count;
    }
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + left;
      part->iov_len -= left;
    }
  }
  return true;
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is
// ill-formed; `*bad` then holds the length of its maximal ill-formed part.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  *bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char c = byte(i + k);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
    *bad = k + 1;
  }
  return length;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad;
    std::size_t length = utf8_sequence(bytes, i, &bad);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace kest::net
