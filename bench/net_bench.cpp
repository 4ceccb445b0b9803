// The TCP messaging on loopback: lines per second from 8 peers into one host,
// lines per second of each length from one peer to the script, the round
// trip of one line through the host, the memory that 64 connected peers cost
// (threads and buffers), and the most memory that 64 peers that never read
// make the host hold. Raw sockets play the peers.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net.hpp"
#include "net/socket.hpp"

namespace {

using kest::net::Socket;

// A port that is free right now (the system's pick, released again).
std::uint16_t free_port() {
  Socket probe(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

Socket connect_peer(std::uint16_t port) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return socket;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Socket();
}

void send_all(const Socket& socket, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t sent = ::send(socket.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return;
    done += static_cast<std::size_t>(sent);
  }
}

// Host with `count` raw peers connected; false when they did not all arrive.
bool host_with_peers(int count, std::vector<Socket>& peers) {
  std::uint16_t port = free_port();
  kest::net::start_net_server(port);
  for (int i = 0; i < count; ++i) peers.push_back(connect_peer(port));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (kest::net::count_net_clients() < static_cast<std::uint64_t>(count)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kest::net::drain_net_events();
  return true;
}

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Each iteration: 8 peers send 256 lines each (below the inbox bound, so
// none is dropped) and the host takes all 2048 from its inbox.
void BM_NetLinesFromEightPeers(benchmark::State& state) {
  constexpr int kPeers = 8, kLinesEach = 256;
  std::vector<Socket> peers;
  if (!host_with_peers(kPeers, peers)) {
    state.SkipWithError("peers did not connect");
    return;
  }
  std::string burst;
  for (int i = 0; i < kLinesEach; ++i) burst += "player 3 moved to 120.5,88.25 facing north\n";
  for (auto _ : state) {
    std::vector<std::thread> senders;
    for (const Socket& peer : peers) senders.emplace_back([&] { send_all(peer, burst); });
    int received = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received < kPeers * kLinesEach && std::chrono::steady_clock::now() < deadline) {
      if (!kest::net::pop_inbox_line().empty()) ++received;
    }
    for (auto& sender : senders) sender.join();
    if (received < kPeers * kLinesEach) state.SkipWithError("lines were lost");
  }
  state.SetItemsProcessed(state.iterations() * kPeers * kLinesEach);
  kest::net::close_net_state();
}
BENCHMARK(BM_NetLinesFromEightPeers)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The cost per line from the host's reader thread to the script: one peer
// sends bursts of lines of `bytes` (line feed included) as fast as the
// socket takes them, and the script's side takes each from the inbox as
// net_recv does. A burst stays below the inbox bounds, so no line is lost.
void BM_NetLinesToScript(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::size_t count = std::min<std::size_t>(2048, (std::size_t{32} << 20) / bytes);
  std::vector<Socket> peers;
  if (!host_with_peers(1, peers)) {
    state.SkipWithError("peer did not connect");
    return;
  }
  std::string line(bytes - 1, 'l');
  line += '\n';
  std::string burst;
  for (std::size_t i = 0; i < count && burst.size() < (std::size_t{1} << 20); ++i) burst += line;
  const std::size_t repeats = count / (burst.size() / bytes);
  const std::size_t expected = repeats * (burst.size() / bytes);
  std::int64_t lines = 0;
  for (auto _ : state) {
    std::thread sender([&] {
      for (std::size_t i = 0; i < repeats; ++i) send_all(peers[0], burst);
    });
    std::size_t received = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received < expected && std::chrono::steady_clock::now() < deadline) {
      std::string got = kest::net::pop_inbox_line();
      if (got.size() == bytes - 1) ++received;
    }
    sender.join();
    if (received < expected) state.SkipWithError("lines were lost");
    lines += static_cast<std::int64_t>(received);
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(lines * static_cast<std::int64_t>(bytes));
  kest::net::close_net_state();
}
BENCHMARK(BM_NetLinesToScript)
    ->Arg(100)
    ->Arg(1024)
    ->Arg(32768)
    ->Arg(1 << 20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One line from a peer to the host and the host's answer back to the peer.
void BM_NetRoundTrip(benchmark::State& state) {
  std::vector<Socket> peers;
  if (!host_with_peers(1, peers)) {
    state.SkipWithError("peer did not connect");
    return;
  }
  char answer[16];
  for (auto _ : state) {
    send_all(peers[0], "ping\n");
    while (kest::net::pop_inbox_line() != "ping") {
    }
    kest::net::send_net_line_to(1, "pong");
    std::size_t got = 0;
    while (got < 5) {
      ssize_t n = ::recv(peers[0].fd(), answer + got, sizeof answer - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  kest::net::close_net_state();
}
BENCHMARK(BM_NetRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Resident memory added by a host with 64 connected peers (129 threads).
void BM_NetMemorySixtyFourPeers(benchmark::State& state) {
  for (auto _ : state) {
    long before = resident_kib();
    std::vector<Socket> peers;
    if (!host_with_peers(64, peers)) {
      state.SkipWithError("peers did not connect");
      return;
    }
    state.counters["rss_added_kib"] = static_cast<double>(resident_kib() - before);
    kest::net::close_net_state();
  }
}
BENCHMARK(BM_NetMemorySixtyFourPeers)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory added while the host sends 1 MiB lines to 64 peers
// that never read, until all are dropped: to all at once (arg 1: each line
// held once, each channel bounded by its own 64 MiB) or one peer after the
// other (arg 0: bounded by the 256 MiB of all channels together).
void BM_NetMemoryIdlePeers(benchmark::State& state) {
  constexpr int kPeers = 64;
  const bool to_all = state.range(0) != 0;
  for (auto _ : state) {
    const long before = resident_kib();
    std::vector<Socket> peers;
    if (!host_with_peers(kPeers, peers)) {
      state.SkipWithError("peers did not connect");
      return;
    }
    const std::string line(std::size_t{1} << 20, 'x');
    long peak = resident_kib();
    for (int i = 0; i < 16384 && kest::net::count_net_clients() > 0; ++i) {
      if (to_all) {
        kest::net::send_net_line(line);
      } else {
        kest::net::send_net_line_to(static_cast<std::uint64_t>(i % kPeers + 1), line);
      }
      peak = std::max(peak, resident_kib());
    }
    state.counters["peak_rss_added_mib"] = static_cast<double>(peak - before) / 1024.0;
    kest::net::close_net_state();
  }
}
BENCHMARK(BM_NetMemoryIdlePeers)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
