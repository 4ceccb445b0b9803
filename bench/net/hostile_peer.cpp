// Hostile peers for bench/run-net-hostile, one behaviour per run, all on
// 127.0.0.1 (run inside a private network namespace):
//   idle N SECONDS           N peers connect to 7777 and never read
//   flood N BYTES SECONDS    N peers send lines of BYTES bytes as fast as they can
//   paced COUNT MS           one peer sends "1".."COUNT", one every MS ms, then "end"
//   blackhole PORT SECONDS   listens with the smallest backlog and never accepts,
//                            its queue filled, so further SYNs are dropped
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
  std::fprintf(stderr, "usage: see the head of hostile_peer.cpp\n");
  return 2;
}
