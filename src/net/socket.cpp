/*
 * Wraps POSIX descriptors and socket calls. Socket owns one descriptor and closes it on
 * destruction or move-assignment, and WakeUp is an eventfd that poll can watch. The bind helpers
 * resolve host and port and try each address through first_that_works. connect_tcp does the same
 * over a cancellable lookup, polling each non-blocking connect against the cancel descriptor. Each
 * tries addresses in turn and returns the first socket whose setup succeeds, else the last errno.
 */
#include "net/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "net/name_lookup.hpp"

namespace kest::net {

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check, close() would shut the very descriptor that release() then hands back.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Socket::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Socket Socket::duplicate() const {
  // A minimum of 0 takes the lowest free descriptor; fcntl's -1 on failure yields an invalid
  // Socket.
  return Socket(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
}

void Socket::shutdown_both() const {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Socket::abort() const {
  if (fd_ < 0) return;
  // Linger on with a zero timeout makes the last close discard unsent data and send a reset
  // instead of an end of stream.
  linger reset{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  // Closing the reading side sends nothing; a blocked receive returns.
  ::shutdown(fd_, SHUT_RD);
}

WakeUp::WakeUp() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeUp::raise() const {
  if (!handle_.valid()) return;
  // Only a nonzero counter matters: poll then reports POLLIN until someone reads it, and nothing
  // here does.
  std::uint64_t one = 1;
  // A full counter is still readable; nothing else can fail here.
  [[maybe_unused]] ssize_t written = ::write(handle_.fd(), &one, sizeof one);
}

std::string os_error_text(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

// Resolves host and port; a failure comes back as an errno-like value.
std::variant<AddrList, int> resolve(const std::string& host, std::uint16_t port, int type,
                                    int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  // getaddrinfo returns EAI codes rather than errno values; only EAI_SYSTEM carries an errno, and
  // every other failure becomes EINVAL.
  if (rc != 0) return rc == EAI_SYSTEM ? errno : EINVAL;
  return AddrList(list);
}

// Tries every resolved address with `attempt` (which returns 0 or an errno).
template <class Attempt>
SocketOrError first_that_works(const std::string& host, std::uint16_t port, int type, int flags,
                               Attempt attempt) {
  auto resolved = resolve(host, port, type, flags);
  if (auto* error = std::get_if<int>(&resolved)) return *error;
  // Returned when the resolved list offers no address at all.
  int last_error = EADDRNOTAVAIL;
  for (addrinfo* a = std::get<AddrList>(resolved).get(); a != nullptr; a = a->ai_next) {
    // The descriptor is close-on-exec from creation; a failed attempt's Socket closes at the end
    // of its iteration.
    Socket socket(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!socket.valid()) {
      last_error = errno;
      continue;
    }
    int error = attempt(socket, *a);
    if (error == 0) return socket;
    if (error == ECANCELED) return error;  // a cancelled attempt ends the search
    last_error = error;
  }
  return last_error;
}

}  // namespace

SocketOrError bind_tcp_port(const std::string& host, std::uint16_t port) {
  return first_that_works(host, port, SOCK_STREAM, AI_PASSIVE, [](Socket& s, const addrinfo& a) {
    // The option's result is ignored; a bind that still fails just moves on to the next address.
    int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return ::bind(s.fd(), a.ai_addr, a.ai_addrlen) != 0 ? errno : 0;
  });
}

SocketOrError bind_tcp_listener(const std::string& host, std::uint16_t port) {
  return first_that_works(host, port, SOCK_STREAM, AI_PASSIVE, [](Socket& s, const addrinfo& a) {
    int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s.fd(), a.ai_addr, a.ai_addrlen) != 0) return errno;
    if (::listen(s.fd(), 128) != 0) return errno;
    return 0;
  });
}

namespace {

// Waits for a non-blocking connect in progress: 0 once connected, else its
// errno, or ECANCELED when `cancel` is raised first.
int await_connect(const Socket& socket, const WakeUp& cancel) {
  // An invalid WakeUp has fd -1, which poll skips, so the wait then ends only on the socket.
  pollfd waits[2] = {{socket.fd(), POLLOUT, 0}, {cancel.fd(), POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Cancel is checked first, so a raise wins even when the connect finished in the same poll.
    if (waits[1].revents != 0) return ECANCELED;
    // POLLOUT, POLLERR or POLLHUP all end the wait; SO_ERROR below tells success from failure.
    if (waits[0].revents != 0) break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

SocketOrError connect_tcp(const std::string& host, std::uint16_t port, const WakeUp& cancel) {
  auto resolved = lookup_stream_addresses(host, port, cancel.fd());
  if (auto* error = std::get_if<int>(&resolved)) return *error;
  int last_error = EADDRNOTAVAIL;
  for (const ResolvedAddress& a : std::get<std::vector<ResolvedAddress>>(resolved)) {
    Socket s(::socket(a.family, a.type | SOCK_CLOEXEC, a.protocol));
    if (!s.valid()) {
      last_error = errno;
      continue;
    }
    set_nonblocking(s);
    const auto* address = reinterpret_cast<const sockaddr*>(&a.address);
    int error = ::connect(s.fd(), address, a.length) == 0 ? 0 : errno;
    // An interrupted connect keeps going in the background, so EINTR is awaited just like
    // EINPROGRESS.
    if (error == EINPROGRESS || error == EINTR) error = await_connect(s, cancel);
    if (error == 0) {
      set_blocking(s);
      return s;
    }
    if (error == ECANCELED) return error;  // a cancelled attempt ends the search
    last_error = error;
  }
  return last_error;
}

SocketOrError bind_udp_any() {
  // Port 0 lets the system pick the port, and only the IPv4 any-address is resolved.
  return first_that_works("0.0.0.0", 0, SOCK_DGRAM, AI_PASSIVE, [](Socket& s, const addrinfo& a) {
    return ::bind(s.fd(), a.ai_addr, a.ai_addrlen) == 0 ? 0 : errno;
  });
}

void set_nonblocking(const Socket& socket) {
  int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags >= 0) ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
}

void set_blocking(const Socket& socket) {
  int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags >= 0) ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
}

void set_nodelay(const Socket& socket) {
  int on = 1;
  ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string address_text(const void* storage) {
  // Zero-filled, so for any other family nothing is written and the result is empty.
  char text[INET6_ADDRSTRLEN] = {};
  auto* address = static_cast<const sockaddr_storage*>(storage);
  if (address->ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (address->ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace kest::net
