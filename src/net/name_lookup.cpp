#include "net/name_lookup.hpp"

#include <ares.h>
#include <netdb.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "net/lookup_rules.hpp"

namespace kest::net {

namespace {

using Addresses = std::vector<ResolvedAddress>;

void add_address(Addresses& list, int family, int type, int protocol, const sockaddr* address,
                 socklen_t length) {
  if (address == nullptr || length > sizeof(sockaddr_storage)) return;
  ResolvedAddress entry;
  entry.family = family;
  entry.type = type;
  entry.protocol = protocol;
  std::memcpy(&entry.address, address, length);
  entry.length = length;
  list.push_back(entry);
}

// An address literal; false when the host is a name.
bool literal_addresses(const std::string& host, const std::string& service, Addresses& list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return false;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    add_address(list, a->ai_family, a->ai_socktype, a->ai_protocol, a->ai_addr, a->ai_addrlen);
  }
  ::freeaddrinfo(found);
  return true;
}

struct ChannelFree {
  void operator()(ares_channel channel) const { ::ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelFree>;

struct Outcome {
  bool done = false;
  int status = ARES_SUCCESS;
  Addresses addresses;
};

void on_lookup(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto* outcome = static_cast<Outcome*>(arg);
  outcome->done = true;
  outcome->status = status;
  if (result == nullptr) return;
  if (status == ARES_SUCCESS) {
    for (ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
      add_address(outcome->addresses, node->ai_family, node->ai_socktype, node->ai_protocol,
                  node->ai_addr, node->ai_addrlen);
    }
  }
  ::ares_freeaddrinfo(result);
}

// Waits for the lookup's sockets, its next time-out or the cancel
// descriptor; false when cancelled.
bool run_until_done(ares_channel channel, Outcome& outcome, int cancel) {
  while (!outcome.done) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ::ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd waits[ARES_GETSOCK_MAXNUM + 1];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) waits[count++] = {sockets[i], events, 0};
    }
    const nfds_t lookups = count;
    if (cancel >= 0) waits[count++] = {cancel, POLLIN, 0};
    timeval longest{1, 0};
    timeval next{};
    ::ares_timeout(channel, &longest, &next);
    const int wait_ms = static_cast<int>(next.tv_sec * 1000 + (next.tv_usec + 999) / 1000);
    int ready = ::poll(waits, count, wait_ms);
    if (ready < 0 && errno != EINTR) return false;
    if (cancel >= 0 && waits[lookups].revents != 0) return false;
    bool any = false;
    for (nfds_t i = 0; i < lookups && ready > 0; ++i) {
      if (waits[i].revents == 0) continue;
      any = true;
      const bool in = (waits[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool out = (waits[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
      ::ares_process_fd(channel, in ? waits[i].fd : ARES_SOCKET_BAD,
                        out ? waits[i].fd : ARES_SOCKET_BAD);
    }
    if (!any) ::ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs
  }
  return true;
}

// Statuses after which the system resolver asks again, while attempts remain.
bool worth_another_attempt(int status) {
  return status == ARES_ETIMEOUT || status == ARES_ESERVFAIL || status == ARES_EREFUSED ||
         status == ARES_ECONNREFUSED;
}

std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int library_status() {
  static const int status = ::ares_library_init(ARES_LIB_INIT_ALL);
  return status;
}

}  // namespace

std::variant<Addresses, int> lookup_stream_addresses(const std::string& host, std::uint16_t port,
                                                     int cancel, const char* resolv_conf) {
  // The system's calls read a name only up to its first NUL, so what follows
  // would be lost unseen; no name or address holds one.
  if (host.find('\0') != std::string::npos) return EINVAL;
  const std::string service = std::to_string(port);
  Addresses addresses;
  if (literal_addresses(host, service, addresses)) return addresses;
  if (!is_host_name(host)) return EINVAL;  // no query, as the system's resolver refuses it
  if (library_status() != ARES_SUCCESS) return EAGAIN;

  // Each attempt asks every name server once and gives each the time-out.
  // The library's own further tries would double their wait every round,
  // where the system resolver waits the same time on every attempt; so the
  // library tries once and the attempts are made here.
  const LookupBounds bounds = lookup_bounds(file_text(resolv_conf));
  ares_options options{};
  options.timeout = bounds.timeout_seconds * 1000;
  options.tries = 1;
  std::string conf_path = resolv_conf;
  options.resolvconf_path = conf_path.data();
  const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_RESOLVCONF;
  Outcome outcome;  // outlives the channel, whose end may still report to it
  ares_channel raw = nullptr;
  if (::ares_init_options(&raw, &options, mask) != ARES_SUCCESS) return EAGAIN;
  Channel channel(raw);
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = ARES_AI_NUMERICSERV;
  for (int attempt = 0; attempt < bounds.attempts; ++attempt) {
    outcome = Outcome{};
    ::ares_getaddrinfo(channel.get(), host.c_str(), service.c_str(), &hints, on_lookup, &outcome);
    if (!run_until_done(channel.get(), outcome, cancel)) {
      // Ends the queries (their callback runs once more, cancelled) and
      // closes their sockets before the outcome goes.
      ::ares_cancel(channel.get());
      return ECANCELED;
    }
    if (!worth_another_attempt(outcome.status)) break;
  }
  if (outcome.status != ARES_SUCCESS || outcome.addresses.empty()) return EHOSTUNREACH;
  return std::move(outcome.addresses);
}

}  // namespace kest::net
