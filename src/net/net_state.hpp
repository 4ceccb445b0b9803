// The process-wide network state and the parts of it that its threads share.
// Threads hold only the parts of the state that started them, so a state
// that was closed or replaced can never be reached through a newer one.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "net/guarded.hpp"
#include "net/queues.hpp"
#include "net/socket.hpp"

namespace kest::net {

// A server refuses peers beyond this many at once.
inline constexpr std::size_t kMaxPeers = 64;

using NetStatus = std::atomic<std::uint8_t>;

struct NetConnection {
  std::shared_ptr<LineChannel> channel;
  Socket socket;  // a duplicate, used only to shut the connection down
};

// The server's peers. `closed` is set by net_close (or a replacement) so that
// a peer accepted in that moment is not registered in a dead state.
struct NetConnections {
  std::map<std::uint64_t, NetConnection> peers;
  bool closed = false;
};

// The listening socket, held where net_close can close it at once, so the
// port is free again when close_net_state returns.
struct NetListenSlot {
  Socket socket;
  bool stopped = false;
};

struct NetServer {
  Guarded<NetListenSlot> listener;
  std::atomic<std::uint64_t> next_id{1};
  Guarded<NetConnections> connections;
};

// The client's connection, held so that net_close (or a full outgoing queue)
// can shut it down; `shut` also covers a connect that is still in progress.
struct NetClientLink {
  Socket socket;
  bool shut = false;
};

struct NetClient {
  std::shared_ptr<LineChannel> channel = std::make_shared<LineChannel>();
  Guarded<NetClientLink> link;
  WakeUp cancel;  // raised on shutting down: a connect still waiting ends
};

struct NetState {
  std::shared_ptr<NetStatus> status;
  std::shared_ptr<NetInbox> inbox;
  std::shared_ptr<NetEvents> events;
  std::variant<std::shared_ptr<NetServer>, std::shared_ptr<NetClient>> mode;
  // The lines waiting in all outgoing channels of this state.
  std::shared_ptr<OutgoingBudget> outgoing;
};

// Ends one connection: its channel closes and the peer sees the end of the
// stream, or a reset when `cut` or when a line was partway out, so a line
// that was not sent whole never reaches the peer as one.
void end_net_connection(LineChannel& channel, const Socket& socket, bool cut);
// Closes what the state holds: status 0, listener closed, every connection
// ended as above and its channel closed. A client that is `cut` (its
// outgoing lines overflowed) is reset.
void shut_net_server(NetServer& server);
void shut_net_client(NetClient& client, bool cut);
// Drops one peer (its outgoing lines overflowed): the channel closes and the
// connection is reset; its reader then removes it and reports the
// disconnect.
void drop_net_connection(NetConnection& connection);

// Queues a line for connection `id` of a server, or for every connection
// without one; the line's text is held once however many take it. A target
// whose own channel is full is dropped. Then, while the line would take the
// lines waiting in `outgoing` past their common bound, a connection holding
// lines is dropped (the one whose writer has waited for its peer since the
// longest, else the one with the most left to write, the lowest id of
// equals), for as long as a target is still open; a target dropped so does
// not get the line. A line into channels that hold nothing is taken whatever
// its length.
void queue_server_line(NetConnections& peers, const std::shared_ptr<OutgoingBudget>& outgoing,
                       std::optional<std::uint64_t> id, std::string_view text);
// The same for a client and its one channel, which is cut off (as when its
// own channel is full) instead of taking a line past either bound.
void queue_client_line(NetClient& client, const std::shared_ptr<OutgoingBudget>& outgoing,
                       std::string_view text);

// Thread bodies.
void run_tcp_listener(std::shared_ptr<NetStatus> status, std::shared_ptr<NetServer> server,
                      std::shared_ptr<NetEvents> events, std::shared_ptr<NetInbox> inbox,
                      std::uint16_t port);
void run_tcp_client(std::shared_ptr<NetClient> client, std::string host, std::uint16_t port,
                    std::shared_ptr<NetStatus> status, std::shared_ptr<NetInbox> inbox);

[[noreturn]] void net_fatal(const char* message) noexcept;

// Starts a detached thread whose body catches everything (an exception
// leaving a thread would end the process). Throws std::system_error when the
// system refuses the thread; on a network thread that ends the caller.
template <class Body>
void spawn_detached(Body body) {
  std::thread([body = std::move(body)]() mutable noexcept {
    try {
      body();
    } catch (...) {
    }
  }).detach();
}

// The same from the script thread: a refused thread ends the run with
// "failed to spawn thread" on standard error.
template <class Body>
void spawn_or_die(Body body) {
  try {
    spawn_detached(std::move(body));
  } catch (...) {
    net_fatal("failed to spawn thread");
  }
}

}  // namespace kest::net
