// Hostile peers for bench/run-net-hostile, one behaviour per run, all on
// 127.0.0.1 (run inside a private network namespace):
//   idle N SECONDS           N peers connect to 7777 and never read
//   flood N BYTES SECONDS    N peers send lines of BYTES bytes as fast as they can
//   paced COUNT MS           one peer sends "1".."COUNT", one every MS ms, then "end"
//   blackhole PORT SECONDS   listens with the smallest backlog and never accepts,
//                            its queue filled, so further SYNs are dropped
//   listen PORT SECONDS      accepts every connection and holds it
//   senders COUNT            COUNT connections one after another, each sends one line and closes
//   reader SECONDS           one peer reads as fast as it can lines "SEQ SIZE yyy..."
//                            (SIZE bytes in all, SEQ counting from 1) and reports
//                            how many arrived whole and in order, and how it ended
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A connected socket, retried for ten seconds while nothing listens; -1 after.
int connect_to(int port) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void sleep_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int idle(int peers, double seconds) {
  std::vector<int> fds;
  for (int i = 0; i < peers; ++i) fds.push_back(connect_to(7777));
  sleep_s(seconds);
  for (int fd : fds) ::close(fd);
  return 0;
}

int flood(int peers, std::size_t bytes, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::atomic<long> lines{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < peers; ++i) {
    threads.emplace_back([&] {
      int fd = connect_to(7777);
      std::string line(bytes, 'f');
      line += '\n';
      while (Clock::now() < end && send_all(fd, line)) ++lines;
      ::close(fd);
    });
  }
  for (auto& thread : threads) thread.join();
  std::fprintf(stderr, "flood: %ld lines sent\n", lines.load());
  return 0;
}

int paced(int count, int ms) {
  int fd = connect_to(7777);
  auto next = Clock::now();
  for (int i = 1; i <= count; ++i) {
    send_all(fd, std::to_string(i) + "\n");
    next += std::chrono::milliseconds(ms);
    std::this_thread::sleep_until(next);
  }
  send_all(fd, "end\n");
  sleep_s(1);
  ::close(fd);
  return 0;
}

int blackhole(int port, double seconds) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = loopback(port);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 0) != 0) {
    std::perror("blackhole");
    return 1;
  }
  // Connections that are never accepted fill the queue, so later SYNs are
  // dropped; the last fillers' own connects stay pending.
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  sleep_s(0.2);
  std::fprintf(stderr, "blackhole: ready\n");
  sleep_s(seconds);
  for (int fd : fillers) ::close(fd);
  ::close(listener);
  return 0;
}

int listen_on(int port, double seconds) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = loopback(port);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  timeval wait{0, 100000};
  ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<int> held;
  while (Clock::now() < end) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) held.push_back(fd);
  }
  for (int fd : held) ::close(fd);
  ::close(listener);
  return 0;
}

int senders(int count) {
  for (int i = 1; i <= count; ++i) {
    int fd = connect_to(7777);
    if (fd < 0) return 1;
    send_all(fd, "line " + std::to_string(i) + "\n");
    ::close(fd);
  }
  std::fprintf(stderr, "senders: %d connections sent a line each\n", count);
  return 0;
}

// Reads until the end of the stream, an error or the time is up.
int reader(double seconds) {
  int fd = connect_to(7777);
  if (fd < 0) return 1;
  timeval wait{0, 200000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::string pending;
  std::vector<char> buffer(1 << 20);
  long whole = 0, bad = 0, expected = 1;
  std::size_t bytes = 0;
  const char* ended = "time";
  while (Clock::now() < end) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      ended = errno == ECONNRESET ? "reset" : "error";
      break;
    }
    if (n == 0) {
      ended = "end of stream";
      break;
    }
    bytes += static_cast<std::size_t>(n);
    std::size_t searched = pending.size();
    pending.append(buffer.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t feed; (feed = pending.find('\n', searched)) != std::string::npos;) {
      long seq = 0;
      unsigned long size = 0;
      bool ok = std::sscanf(pending.c_str() + start, "%ld %lu", &seq, &size) == 2 &&
                seq == expected && size == feed - start;
      ok ? ++whole : ++bad;
      expected = seq + 1;
      start = feed + 1;
      searched = start;
    }
    pending.erase(0, start);
  }
  ::close(fd);
  std::fprintf(stderr, "reader: %ld lines whole and in order, %ld not, %zu bytes, %zu of a line left, ended by %s\n",
               whole, bad, bytes, pending.size(), ended);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  auto arg = [&](int i) { return i < argc ? std::atof(argv[i]) : 0.0; };
  if (mode == "idle" && argc == 4) return idle(static_cast<int>(arg(2)), arg(3));
  if (mode == "flood" && argc == 5) {
    return flood(static_cast<int>(arg(2)), static_cast<std::size_t>(arg(3)), arg(4));
  }
  if (mode == "paced" && argc == 4) return paced(static_cast<int>(arg(2)), static_cast<int>(arg(3)));
  if (mode == "blackhole" && argc == 4) return blackhole(static_cast<int>(arg(2)), arg(3));
  if (mode == "reader" && argc == 3) return reader(arg(2));
  if (mode == "listen" && argc == 4) return listen_on(static_cast<int>(arg(2)), arg(3));
  if (mode == "senders" && argc == 3) return senders(static_cast<int>(arg(2)));
  std::fprintf(stderr, "usage: see the head of hostile_peer.cpp\n");
  return 2;
}
