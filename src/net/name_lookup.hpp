// Name lookup that a net_close can end at once: the addresses of a host name
// come from the resolver library's own queries (hosts file, then the name
// servers of the system's resolver configuration), waited for in poll beside
// a wake-up descriptor, so a lookup whose name server never answers holds no
// thread or descriptor past its cancel. Address literals need no lookup.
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
// errno-like value: ECANCELED when `cancel` became readable first.
std::variant<std::vector<ResolvedAddress>, int> lookup_stream_addresses(const std::string& host,
                                                                       std::uint16_t port,
                                                                       int cancel);

}  // namespace kest::net
