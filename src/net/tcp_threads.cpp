// The threads of the TCP messaging: a listener per server, a writer and a
// reader per accepted peer, and a client thread (connect, then write) with
// its reader. Each holds the parts of the state that started it.
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "net/line_io.hpp"
#include "net/net.hpp"
#include "net/net_state.hpp"

namespace kest::net {

namespace {

// Moves the status from `from` to `to` unless it has moved elsewhere meanwhile
// (a closed state keeps its 0).
void move_status(NetStatus& status, std::uint8_t from, std::uint8_t to) {
  status.compare_exchange_strong(from, to);
}

// Writes every line of the channel until it closes or a write fails.
void write_lines(LineChannel& channel, const Socket& socket) {
  while (auto text = channel.receive()) {
    if (!write_line(socket.fd(), *text, channel.stop_fd(), &channel.progress())) break;
  }
  channel.close();
}

void read_lines(const Socket& socket, NetInbox& inbox, std::uint64_t id, LineChannel& channel) {
  LineReader reader(socket.fd(), &channel.stream_end());
  LineText line(inbox.line_pool());
  // Lines that arrived together enter the inbox under one lock.
  std::vector<InboxEntry> batch;
  while (reader.next(line) == LineRead::kLine) {
    batch.push_back({id, std::move(line)});
    if (batch.size() >= 64 || !reader.has_buffered_line()) {
      inbox.push_all(batch);
      batch.clear();
    }
  }
  inbox.push_all(batch);
  // Also ends a writer waiting for a peer that no longer reads, and drops a
  // peer that sent invalid text or an over-long line.
  end_net_connection(channel, socket, false);
}

void run_tcp_server_reader(std::shared_ptr<NetServer> server, std::shared_ptr<NetStatus> status,
                           std::shared_ptr<NetInbox> inbox, std::shared_ptr<NetEvents> events,
                           std::shared_ptr<LineChannel> channel, std::uint64_t id, Socket socket) {
  read_lines(socket, *inbox, id, *channel);
  {
    auto peers = server->connections.lock();
    if (peers) {
      auto entry = peers->peers.find(id);
      if (entry != peers->peers.end()) {
        entry->second.channel->close();
        peers->peers.erase(entry);
      }
      if (peers->peers.empty()) move_status(*status, kNetConnected, kNetStarting);
    }
  }
  events->push("disconnect:" + std::to_string(id));
}

void run_tcp_connection(std::shared_ptr<NetServer> server, std::shared_ptr<NetStatus> status,
                        std::shared_ptr<NetInbox> inbox, std::shared_ptr<NetEvents> events,
                        std::shared_ptr<LineChannel> channel, std::uint64_t id, Socket socket) {
  set_nodelay(socket);
  if (Socket reading = socket.duplicate(); reading.valid()) {
    spawn_detached(
        [server, status, inbox, events, channel, id, reading = std::move(reading)]() mutable {
          run_tcp_server_reader(server, status, inbox, events, channel, id, std::move(reading));
        });
  }
  write_lines(*channel, socket);
}

void run_tcp_client_reader(std::shared_ptr<NetStatus> status, std::shared_ptr<NetInbox> inbox,
                           std::shared_ptr<LineChannel> channel, Socket socket) {
  read_lines(socket, *inbox, 0, *channel);
  status->store(kNetStopped);
}

// Binds the listening socket into the server's slot; false when the server
// was closed meanwhile or the port cannot be bound (status 0).
bool open_listener(NetServer& server, NetStatus& status, std::uint16_t port) {
  auto slot = server.listener.lock();
  if (!slot || slot->stopped) return false;
  auto bound = bind_tcp_listener("0.0.0.0", port);
  if (!std::holds_alternative<Socket>(bound)) {
    status.store(kNetStopped);
    return false;
  }
  slot->socket = std::move(std::get<Socket>(bound));
  set_nonblocking(slot->socket);
  return true;
}

// The next pending connection; invalid when none is waiting, after a
// failure, or when the server has stopped (`*stopped` set).
Socket accept_peer(NetServer& server, bool* stopped) {
  int error = 0;
  {
    auto slot = server.listener.lock();
    if (!slot || slot->stopped) {
      *stopped = true;
      return Socket();
    }
    int fd = ::accept4(slot->socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Socket(fd);
    error = errno;
  }
  if (error == EAGAIN || error == EWOULDBLOCK) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Socket();
}

}  // namespace

void end_net_connection(LineChannel& channel, const Socket& socket, bool cut) {
  const bool partway = channel.close();
  if (cut || partway || channel.abandoned()) {
    channel.stream_end().cut(socket.fd());  // before the reader wakes
    socket.abort();
  } else {
    socket.shutdown_both();
  }
}

void drop_net_connection(NetConnection& connection) {
  end_net_connection(*connection.channel, connection.socket, true);
}

void shut_net_server(NetServer& server) {
  if (auto slot = server.listener.lock()) {
    slot->stopped = true;
    slot->socket.close();
  }
  if (auto peers = server.connections.lock()) {
    peers->closed = true;
    for (auto& [id, connection] : peers->peers) {
      end_net_connection(*connection.channel, connection.socket, false);
    }
    peers->peers.clear();
  }
}

void shut_net_client(NetClient& client, bool cut) {
  client.cancel.raise();
  if (auto link = client.link.lock()) {
    link->shut = true;
    end_net_connection(*client.channel, link->socket, cut);
    link->socket.close();
  } else {
    client.channel->close();
  }
}

void run_tcp_listener(std::shared_ptr<NetStatus> status, std::shared_ptr<NetServer> server,
                      std::shared_ptr<NetEvents> events, std::shared_ptr<NetInbox> inbox,
                      std::uint16_t port) {
  if (!open_listener(*server, *status, port)) return;
  for (;;) {
    bool stopped = false;
    Socket peer = accept_peer(*server, &stopped);
    if (stopped) return;
    if (!peer.valid()) continue;

    auto channel = std::make_shared<LineChannel>();
    std::uint64_t id = 0;
    {
      auto peers = server->connections.lock();
      if (!peers || peers->closed) return;
      if (peers->peers.size() >= kMaxPeers) continue;  // refused: closed at once
      id = server->next_id.fetch_add(1);
      peers->peers.emplace(id, NetConnection{channel, peer.duplicate()});
    }
    move_status(*status, kNetStarting, kNetConnected);
    events->push("connect:" + std::to_string(id));
    spawn_detached([server, status, inbox, events, channel, id, peer = std::move(peer)]() mutable {
      run_tcp_connection(server, status, inbox, events, channel, id, std::move(peer));
    });
  }
}

void run_tcp_client(std::shared_ptr<NetClient> client, std::string host, std::uint16_t port,
                    std::shared_ptr<NetStatus> status, std::shared_ptr<NetInbox> inbox) {
  auto connected = connect_tcp(host, port, client->cancel);
  if (!std::holds_alternative<Socket>(connected)) {
    status->store(kNetStopped);
    client->channel->close();
    return;
  }
  Socket socket = std::move(std::get<Socket>(connected));
  if (auto link = client->link.lock()) {
    if (link->shut) {  // closed, or dropped for a full queue, while connecting
      status->store(kNetStopped);
      return;
    }
    link->socket = socket.duplicate();
  }
  move_status(*status, kNetStarting, kNetConnected);
  set_nodelay(socket);
  if (Socket reading = socket.duplicate(); reading.valid()) {
    spawn_detached([status, inbox, channel = client->channel, reading = std::move(reading)]() mutable {
      run_tcp_client_reader(status, inbox, channel, std::move(reading));
    });
  }
  write_lines(*client->channel, socket);
}

}  // namespace kest::net
