// The TCP builtins' work on the process-wide network state.
#include "net/net_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/net.hpp"

namespace kest::net {

namespace {

// The one global slot. Never destroyed: detached threads may outlive main.
Guarded<std::optional<NetState>>& net_slot() {
  static auto* slot = new Guarded<std::optional<NetState>>();
  return *slot;
}

void close_state(NetState& state) {
  state.status->store(kNetStopped);
  if (auto* server = std::get_if<std::shared_ptr<NetServer>>(&state.mode)) {
    shut_net_server(**server);
  } else {
    shut_net_client(*std::get<std::shared_ptr<NetClient>>(state.mode), /*cut=*/false);
  }
}

// Installs a fresh state (status 1) and closes the one it replaces, so the
// old threads stop and the old port is free before the new thread starts.
NetState create_net_state(
    std::variant<std::shared_ptr<NetServer>, std::shared_ptr<NetClient>> mode) {
  NetState state{std::make_shared<NetStatus>(kNetStarting), std::make_shared<NetInbox>(),
                 std::make_shared<NetEvents>(), std::move(mode),
                 std::make_shared<OutgoingBudget>()};
  std::optional<NetState> old;
  if (auto slot = net_slot().lock()) old = std::exchange(*slot, state);
  if (old) close_state(*old);
  return state;
}

template <class Server, class Client>
void with_state(Server on_server, Client on_client) {
  auto slot = net_slot().lock();
  if (!slot || !slot->has_value()) return;
  NetState& state = **slot;
  if (auto* server = std::get_if<std::shared_ptr<NetServer>>(&state.mode)) {
    on_server(state, **server);
  } else {
    on_client(state, *std::get<std::shared_ptr<NetClient>>(state.mode));
  }
}

// The connection to drop when a line would take the outgoing lines past
// their bound, null when none holds any. A peer that reads must not go while
// peers that read nothing hold lines: of the connections whose lines wait
// for their writers to get on with them, the one waiting since the longest;
// when none waits, the one with the most left to write; the lowest id of
// equals.
NetConnection* connection_to_drop(NetConnections& peers) {
  NetConnection* chosen = nullptr;
  std::int64_t chosen_since = 0;
  std::size_t chosen_left = 0;
  // A connection that waits ranks before one that does not (since 0).
  auto earlier = [](std::int64_t a, std::int64_t b) { return a != 0 && (b == 0 || a < b); };
  for (auto& [id, connection] : peers.peers) {
    LineChannel& channel = *connection.channel;
    const std::size_t left = channel.left_bytes();
    if (left == 0) continue;
    const std::int64_t since = channel.waiting_since();
    if (chosen == nullptr || earlier(since, chosen_since) ||
        (since == chosen_since && left > chosen_left)) {
      chosen = &connection;
      chosen_since = since;
      chosen_left = left;
    }
  }
  return chosen;
}

std::shared_ptr<NetInbox> installed_inbox() {
  auto slot = net_slot().lock();
  if (!slot || !slot->has_value()) return nullptr;
  return (*slot)->inbox;
}

}  // namespace

void net_fatal(const char* message) noexcept {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::_Exit(1);
}

std::uint16_t port_from_number(double number) {
  if (std::isnan(number) || number <= 0) return 0;
  if (number >= 65535) return 65535;
  return static_cast<std::uint16_t>(number);
}

std::uint64_t connection_id_from_number(double number) {
  if (std::isnan(number) || number <= 0) return 0;
  if (number >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(number);
}

void start_net_server(std::uint16_t port) {
  auto server = std::make_shared<NetServer>();
  NetState state = create_net_state(server);
  spawn_or_die([status = state.status, server, events = state.events, inbox = state.inbox, port] {
    run_tcp_listener(status, server, events, inbox, port);
  });
}

void start_net_client(const std::string& host, std::uint16_t port) {
  auto client = std::make_shared<NetClient>();
  NetState state = create_net_state(client);
  spawn_or_die([client, host, port, status = state.status, inbox = state.inbox] {
    run_tcp_client(client, host, port, status, inbox);
  });
}

void queue_server_line(NetConnections& peers, const std::shared_ptr<OutgoingBudget>& outgoing,
                       std::optional<std::uint64_t> id, std::string_view text) {
  std::vector<NetConnection*> targets;
  if (id) {
    if (auto entry = peers.peers.find(*id); entry != peers.peers.end()) {
      targets.push_back(&entry->second);
    }
  } else {
    for (auto& [peer_id, connection] : peers.peers) targets.push_back(&connection);
  }
  if (targets.empty()) return;
  const std::size_t size = text.size();
  // Past its own bound first: what such a target held no longer counts below.
  for (NetConnection* target : targets) {
    if (target->channel->full_for(size)) drop_net_connection(*target);
  }
  auto target_open = [&] {
    return std::any_of(targets.begin(), targets.end(),
                       [](NetConnection* target) { return target->channel->open(); });
  };
  while (!outgoing->fits(size) && target_open()) {
    NetConnection* victim = connection_to_drop(peers);
    if (victim == nullptr) break;
    drop_net_connection(*victim);
  }
  auto line = std::make_shared<const OutgoingLine>(outgoing, std::string(text));
  // Only this thread adds lines, so an open target takes it.
  for (NetConnection* target : targets) target->channel->send(line);
}

void queue_client_line(NetClient& client, const std::shared_ptr<OutgoingBudget>& outgoing,
                       std::string_view text) {
  LineChannel& channel = *client.channel;
  const std::size_t size = text.size();
  // Past the total its one channel is the fullest of the state, so it goes
  // unless it holds nothing.
  if (channel.full_for(size) || (!outgoing->fits(size) && channel.waiting_bytes() > 0)) {
    shut_net_client(client, /*cut=*/true);
    return;
  }
  channel.send(std::make_shared<const OutgoingLine>(outgoing, std::string(text)));
}

void send_net_line(std::string_view text) {
  with_state(
      [&](NetState& state, NetServer& server) {
        if (auto peers = server.connections.lock()) {
          queue_server_line(*peers, state.outgoing, std::nullopt, text);
        }
      },
      [&](NetState& state, NetClient& client) { queue_client_line(client, state.outgoing, text); });
}

void send_net_line_to(std::uint64_t id, std::string_view text) {
  with_state(
      [&](NetState& state, NetServer& server) {
        if (auto peers = server.connections.lock()) {
          queue_server_line(*peers, state.outgoing, id, text);
        }
      },
      [](NetState&, NetClient&) {});
}

std::string pop_inbox_line() {
  auto inbox = installed_inbox();
  if (!inbox) return "";
  auto entry = inbox->pop();
  return entry ? std::string(entry->line) : std::string();
}

std::string pop_inbox_line_with_sender() {
  auto inbox = installed_inbox();
  if (!inbox) return "";
  auto entry = inbox->pop();
  if (!entry) return "";
  std::string line = std::to_string(entry->id) + "|";
  line += std::string_view(entry->line);
  return line;
}

std::string drain_net_events() {
  std::shared_ptr<NetEvents> events;
  if (auto slot = net_slot().lock(); slot && slot->has_value()) events = (*slot)->events;
  if (!events) return "";
  std::string joined;
  for (const std::string& event : events->take_all()) {
    if (!joined.empty()) joined += '\n';
    joined += event;
  }
  return joined;
}

std::string list_net_clients() {
  std::string joined;
  with_state(
      [&](NetState&, NetServer& server) {
        auto peers = server.connections.lock();
        if (!peers) return;
        for (const auto& [id, connection] : peers->peers) {  // the map is ordered by id
          if (!joined.empty()) joined += ',';
          joined += std::to_string(id);
        }
      },
      [](NetState&, NetClient&) {});
  return joined;
}

std::uint64_t count_net_clients() {
  std::uint64_t count = 0;
  with_state(
      [&](NetState&, NetServer& server) {
        if (auto peers = server.connections.lock()) count = peers->peers.size();
      },
      [&](NetState& state, NetClient&) { count = *state.status == kNetConnected ? 1 : 0; });
  return count;
}

std::uint8_t read_net_status() {
  auto slot = net_slot().lock();
  if (!slot || !slot->has_value()) return kNetStopped;
  return *(*slot)->status;
}

void close_net_state() {
  std::optional<NetState> state;
  if (auto slot = net_slot().lock()) state = std::exchange(*slot, std::nullopt);
  if (state) close_state(*state);
}

}  // namespace kest::net
