// UDP announcement and discovery, and the reachability report. None of these
// touches the TCP state; the announcer and the receiver are detached threads,
// each started at most once at a time.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "net/guarded.hpp"
#include "net/net.hpp"
#include "net/net_state.hpp"
#include "net/peer_table.hpp"
#include "net/socket.hpp"

namespace kest::net {

namespace {

// Process-wide records, never destroyed: their threads may outlive main.
struct UdpShared {
  Guarded<std::optional<std::string>> announce_slot;  // empty: the announcer stops
  std::atomic<bool> announce_running{false};
  Guarded<std::optional<PeerTable>> peer_table;
  std::atomic<bool> discovery_running{false};
};

UdpShared& udp_shared() {
  static auto* shared = new UdpShared();
  return *shared;
}

sockaddr_in ipv4_address(std::uint32_t host_order_ip, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host_order_ip);
  return address;
}

void run_udp_announcer(std::uint16_t port) {
  UdpShared& shared = udp_shared();
  auto bound = bind_udp_any();
  if (!std::holds_alternative<Socket>(bound)) {
    shared.announce_running = false;
    return;
  }
  const Socket& socket = std::get<Socket>(bound);
  int on = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const sockaddr_in target = ipv4_address(INADDR_BROADCAST, port);
  for (;;) {
    std::string text;
    {
      auto slot = shared.announce_slot.lock();
      if (!slot || !slot->has_value()) {
        // Cleared under the lock, so a net_announce storing a text right now
        // either still sees the flag set or starts a new announcer.
        shared.announce_running = false;
        return;
      }
      text = **slot;
    }
    ::sendto(socket.fd(), text.data(), text.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&target), sizeof target);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

void run_udp_discovery(std::uint16_t port) {
  UdpShared& shared = udp_shared();
  Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const sockaddr_in local = ipv4_address(INADDR_ANY, port);
  if (!socket.valid() ||
      ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    shared.discovery_running = false;
    return;
  }
  // Only wakes the loop now and then; nothing depends on it.
  timeval wake{0, 700'000};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
  char buffer[kDatagramBytes];
  for (;;) {
    sockaddr_storage sender{};
    socklen_t sender_size = sizeof sender;
    ssize_t got = ::recvfrom(socket.fd(), buffer, sizeof buffer, 0,
                             reinterpret_cast<sockaddr*>(&sender), &sender_size);
    if (got < 0) continue;
    std::string message =
        announcement_text(std::string_view(buffer, static_cast<std::size_t>(got)));
    std::string address = address_text(&sender);
    auto table = shared.peer_table.lock();
    if (table && table->has_value()) {
      (*table)->record(address, std::move(message), PeerClock::now());
    }
  }
}

// The local address other machines should join: the source address the
// system picks for a route to a public address. Connecting a UDP socket only
// chooses the route; nothing is sent.
std::string local_network_address() {
  auto bound = bind_udp_any();
  if (!std::holds_alternative<Socket>(bound)) return "";
  const Socket& socket = std::get<Socket>(bound);
  const sockaddr_in public_address = ipv4_address(0x08080808, 80);  // 8.8.8.8
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&public_address),
                sizeof public_address) != 0) {
    return "";
  }
  sockaddr_storage local{};
  socklen_t local_size = sizeof local;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &local_size) != 0) return "";
  return address_text(&local);
}

}  // namespace

void start_net_announce(std::uint16_t port, std::string_view text) {
  UdpShared& shared = udp_shared();
  if (auto slot = shared.announce_slot.lock()) *slot = std::string(text);
  if (shared.announce_running.exchange(true)) return;  // the running one keeps its port
  spawn_or_die([port] { run_udp_announcer(port); });
}

void stop_net_announce() {
  if (auto slot = udp_shared().announce_slot.lock()) slot->reset();
}

std::string start_net_discovery(std::uint16_t port) {
  UdpShared& shared = udp_shared();
  if (!shared.discovery_running.exchange(true)) {
    if (auto table = shared.peer_table.lock()) table->emplace();
    spawn_or_die([port] { run_udp_discovery(port); });
    // The table has just been emptied: the call that starts the receiver
    // lists nothing, even if a datagram already arrived on the new thread.
    return "";
  }
  auto table = shared.peer_table.lock();
  if (!table || !table->has_value()) return "";
  return (*table)->listing(PeerClock::now());
}

std::string test_net_reachability(std::uint16_t port) {
  std::string where = "TCP bind 0.0.0.0:" + std::to_string(port) + ": ";
  // Bound only: a listening probe would take (and reset) a joiner's connection.
  auto bound = bind_tcp_port("0.0.0.0", port);  // closed again at once
  std::string report = std::holds_alternative<Socket>(bound)
                           ? where + "OK (host can listen)\n"
                           : where + "FAILED -- " + os_error_text(std::get<int>(bound)) + "\n";
  std::string address = local_network_address();
  if (!address.empty()) report += "LAN IP (give to same-network joiners): " + address + "\n";
  return report;
}

}  // namespace kest::net
