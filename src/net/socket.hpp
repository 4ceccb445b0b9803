// POSIX sockets behind a move-only handle, and the few socket operations the
// network threads need. Errors come back as errno values, never exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kest::net {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();

  // A second handle of the same connection (close-on-exec); invalid on failure.
  Socket duplicate() const;
  // Ends both directions for every handle of the connection; errors ignored.
  void shutdown_both() const;
  // Ends the connection with a reset once its last handle is closed, sending
  // nothing before (no end of stream), and wakes readers of every handle.
  void abort() const;

 private:
  int fd_ = -1;
};

// A descriptor that wakes a thread waiting in poll: once raised it stays
// readable. Invalid when the system refuses one; raising it then does nothing.
class WakeUp {
 public:
  WakeUp();
  int fd() const { return handle_.fd(); }
  void raise() const;

 private:
  Socket handle_;  // an event descriptor
};

// A socket or the errno of the failure.
using SocketOrError = std::variant<Socket, int>;

// "{description} (os error {n})".
std::string os_error_text(int error);

// Listening TCP socket with SO_REUSEADDR and a backlog of 128: the first
// resolved address of host and port that binds, else the last error.
SocketOrError bind_tcp_listener(const std::string& host, std::uint16_t port);
// Bound but not listening, with SO_REUSEADDR: fails as the listener would
// while another socket listens there, yet never accepts a connection.
SocketOrError bind_tcp_port(const std::string& host, std::uint16_t port);
// Connect to the first resolved address that accepts, waiting as long as the
// system lets a connect wait, unless `cancel` is raised first (ECANCELED, no
// further address is tried). The socket comes back in blocking mode.
SocketOrError connect_tcp(const std::string& host, std::uint16_t port, const WakeUp& cancel);
// UDP socket on any local address and a port chosen by the system.
SocketOrError bind_udp_any();

void set_nonblocking(const Socket& socket);
void set_blocking(const Socket& socket);
void set_nodelay(const Socket& socket);

// The standard text form of a socket address's IP (no port); "" when neither
// IPv4 nor IPv6.
std::string address_text(const void* sockaddr_storage);

}  // namespace kest::net
