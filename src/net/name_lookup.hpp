// Name lookup that a net_close can end at once: the addresses of a host name
// come from the resolver library's own queries (hosts file, then the name
// servers of the system's resolver configuration), waited for in poll beside
// a wake-up descriptor, so a lookup whose name server never answers holds no
// thread or descriptor past its cancel. Address literals need no lookup; what
// is no host name is refused without a query; a name server that never
// answers is given up on within the system resolver's time-out and attempts.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kest::net {

struct ResolvedAddress {
  int family = 0;
  int type = 0;
  int protocol = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};

// The stream addresses of host and port, in the resolver's order, or an
// errno-like value: ECANCELED when `cancel` became readable first, EINVAL for
// what is no host name (a name holding a NUL included).
// `resolv_conf` names the resolver configuration (tests give their own).
std::variant<std::vector<ResolvedAddress>, int> lookup_stream_addresses(
    const std::string& host, std::uint16_t port, int cancel,
    const char* resolv_conf = "/etc/resolv.conf");

}  // namespace kest::net
