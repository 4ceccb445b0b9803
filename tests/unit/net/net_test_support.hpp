// Helpers of the network tests: the namespace guard, polling with a deadline,
// and raw socket peers that speak to the engine from the test's side.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "net/socket.hpp"

namespace kest::net::testing {

// Socket tests run only in the private namespace set up by run_in_netns.sh.
#define KEST_REQUIRE_NET_NAMESPACE()                                                      \
  do {                                                                                    \
    if (std::getenv("KEST_NET_NAMESPACE") == nullptr)                                     \
      GTEST_SKIP() << "needs a private network namespace (run through ctest, which uses " \
                      "tests/unit/net/run_in_netns.sh)";                                  \
  } while (0)

// Polls `done` every 5 ms for at most `limit`; true when it held.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

inline sockaddr_in loopback(std::uint16_t port, const char* ip = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, ip, &address.sin_addr);
  return address;
}

// One TCP connection from the test's side.
class RawPeer {
 public:
  // Connects to 127.0.0.1:port, retrying while the listener is starting.
  bool connect_to(std::uint16_t port) {
    return wait_until([&] {
      socket_ = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in address = loopback(port);
      return ::connect(socket_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    });
  }
  void adopt(Socket socket) { socket_ = std::move(socket); }

  bool send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t sent = ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Bytes up to and including the next line feed; "" on end, error or time-out.
  std::string read_line(int timeout_ms = 5000) {
    for (;;) {
      if (auto feed = pending_.find('\n'); feed != std::string::npos) {
        std::string line = pending_.substr(0, feed + 1);
        pending_.erase(0, feed + 1);
        return line;
      }
      if (!readable(timeout_ms)) return "";
      char buffer[4096];
      ssize_t got = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
      if (got <= 0) return "";
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // True when the other side ends the connection within the time-out
  // (anything still unread is skipped).
  bool sees_end(int timeout_ms = 5000) {
    char buffer[65536];
    while (readable(timeout_ms)) {
      ssize_t got = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
      if (got <= 0) return true;
    }
    return false;
  }

  // The end is a reset, not the end of the stream: what came before it may
  // stop partway through a line.
  bool sees_reset(int timeout_ms = 5000) {
    char buffer[65536];
    while (readable(timeout_ms)) {
      ssize_t got = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
      if (got < 0) return errno == ECONNRESET;
      if (got == 0) return false;
    }
    return false;
  }

  void close() { socket_.close(); }
  const Socket& socket() const { return socket_; }

 private:
  bool readable(int timeout_ms) const {
    pollfd entry{socket_.fd(), POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) > 0;
  }

  Socket socket_;
  std::string pending_;
};

// A plain listening socket on 127.0.0.1:port for the engine's client to join.
inline Socket raw_listener(std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int on = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), 16) != 0) {
    return Socket();
  }
  return socket;
}

// The port a listening socket took; 0 when it cannot be read.
inline std::uint16_t port_of(const Socket& listener) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

inline Socket accept_one(const Socket& listener, int timeout_ms = 5000) {
  pollfd entry{listener.fd(), POLLIN, 0};
  if (::poll(&entry, 1, timeout_ms) <= 0) return Socket();
  return Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

}  // namespace kest::net::testing
