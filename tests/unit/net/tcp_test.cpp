// The TCP messaging against raw sockets, inside the private namespace.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net.hpp"
#include "net_test_support.hpp"

namespace kest::net {
namespace {

using testing::accept_one;
using testing::raw_listener;
using testing::RawPeer;
using testing::wait_until;

constexpr std::uint16_t kPort = 7777;

class NetTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP inside SetUp skips the test body too, so none of these tests touch sockets
    // outside the namespace that run_in_netns.sh sets up.
    KEST_REQUIRE_NET_NAMESPACE();
    // Each test starts with no state, whatever an earlier test left behind. TearDown does the
    // same, so this test's listener and port are free again for the next one.
    close_net_state();
  }
  void TearDown() override { close_net_state(); }

  // Gathers events until `event` has been seen; all seen so far in `events_`.
  bool saw_event(const std::string& event) {
    // Each poll drains the new events and splits them at line feeds. For example,
    // "connect:1\nconnect:2" splits at 9: "connect:1" is kept, then the search from 10 finds no
    // feed and the rest, "connect:2", is kept. Events are kept across calls, so an event drained
    // while waiting for another one still counts later.
    return wait_until([&] {
      std::string more = drain_net_events();
      for (std::size_t at = 0; !more.empty() && at != std::string::npos;) {
        std::size_t end = more.find('\n', at);
        events_.push_back(more.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : end + 1;
      }
      for (const auto& seen : events_) {
        if (seen == event) return true;
      }
      return false;
    });
  }

  std::string next_line_with_sender() {
    std::string line;
    // Returns "" when nothing arrives within wait_until's five seconds, since the last poll's
    // result is what stays in `line`.
    wait_until([&] { return !(line = pop_inbox_line_with_sender()).empty(); });
    return line;
  }

  // Every event seen since the test began, in order. Only a test clears it, as the host-replacing
  // test does.
  std::vector<std::string> events_;
};

TEST_F(NetTcp, HostAndTwoPeersExchangeLines) {
  start_net_server(kPort);
  // Status 1 means listening with no peer yet. It becomes 2 once a peer joins and falls back to 1
  // when the last peer leaves.
  EXPECT_EQ(read_net_status(), 1);
  RawPeer one, two;
  ASSERT_TRUE(one.connect_to(kPort));
  ASSERT_TRUE(saw_event("connect:1"));
  ASSERT_TRUE(two.connect_to(kPort));
  ASSERT_TRUE(saw_event("connect:2"));
  EXPECT_EQ(events_, (std::vector<std::string>{"connect:1", "connect:2"}));
  EXPECT_EQ(read_net_status(), 2);
  EXPECT_EQ(list_net_clients(), "1,2");
  EXPECT_EQ(count_net_clients(), 2u);

  // The "\r\n" is stripped, and the line comes back prefixed with the sender's id and '|'.
  ASSERT_TRUE(one.send_all("hi\r\n"));
  EXPECT_EQ(next_line_with_sender(), "1|hi");
  ASSERT_TRUE(two.send_all("\nthere\n"));
  // The poll accepts either outcome for the empty line before "there": skipped or popped as "".
  EXPECT_TRUE(wait_until([] { return pop_inbox_line() == "there"; }));  // after the empty line

  // A line feed inside the text splits it into two lines on the wire.
  send_net_line("a\nb");
  EXPECT_EQ(one.read_line(), "a\n");
  EXPECT_EQ(one.read_line(), "b\n");
  EXPECT_EQ(two.read_line(), "a\n");
  EXPECT_EQ(two.read_line(), "b\n");
  // An unknown id is ignored. Peer one then sees nothing within 200 ms, because the line went only
  // to two.
  send_net_line_to(99, "nobody");
  send_net_line_to(2, "only two");
  EXPECT_EQ(two.read_line(), "only two\n");
  EXPECT_EQ(one.read_line(200), "");

  // "tail" has no line feed, yet it is still delivered once the peer closes. It is popped without
  // waiting, so it was queued before the disconnect event.
  ASSERT_TRUE(one.send_all("tail"));
  one.close();
  ASSERT_TRUE(saw_event("disconnect:1"));
  EXPECT_EQ(pop_inbox_line_with_sender(), "1|tail");
  EXPECT_EQ(list_net_clients(), "2");
  EXPECT_EQ(read_net_status(), 2);
  two.close();
  ASSERT_TRUE(saw_event("disconnect:2"));
  EXPECT_TRUE(wait_until([] { return read_net_status() == 1; }));
  EXPECT_EQ(list_net_clients(), "");
}

TEST_F(NetTcp, SixtyFifthPeerIsRefused) {
  start_net_server(kPort);
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 64; ++i) {
    peers.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(peers.back()->connect_to(kPort));
  }
  // Once 64 peers are joined, the next connect still completes in the kernel, and then the server
  // ends it.
  ASSERT_TRUE(saw_event("connect:64"));
  RawPeer refused;
  ASSERT_TRUE(refused.connect_to(kPort));
  EXPECT_TRUE(refused.sees_end());
  EXPECT_EQ(count_net_clients(), 64u);

  peers.front()->close();
  ASSERT_TRUE(saw_event("disconnect:1"));
  RawPeer next;
  ASSERT_TRUE(next.connect_to(kPort));
  // Ids are never reused: 1 to 64 are taken and 65 comes next, which shows the refused peer took
  // none.
  EXPECT_TRUE(saw_event("connect:65"));  // the refused peer used no id
  EXPECT_EQ(count_net_clients(), 64u);
}

TEST_F(NetTcp, UnreadInboxKeepsTheNewest4096Lines) {
  start_net_server(kPort);
  RawPeer peer;
  ASSERT_TRUE(peer.connect_to(kPort));
  std::string lines;
  // This sends 4097 lines, "0" to "4096". The inbox keeps the newest 4096, so "0" is dropped.
  for (int i = 0; i < 4097; ++i) lines += std::to_string(i) + "\n";
  ASSERT_TRUE(peer.send_all(lines));
  peer.close();
  ASSERT_TRUE(saw_event("disconnect:1"));  // every line was read before
  EXPECT_EQ(pop_inbox_line(), "1");
  for (int i = 2; i < 4096; ++i) pop_inbox_line();
  EXPECT_EQ(pop_inbox_line(), "4096");
  EXPECT_EQ(pop_inbox_line(), "");
}

TEST_F(NetTcp, InvalidUtf8OrOverlongLineDisconnectsThePeer) {
  start_net_server(kPort);
  RawPeer bad_text, long_line, fine;
  ASSERT_TRUE(bad_text.connect_to(kPort));
  ASSERT_TRUE(saw_event("connect:1"));
  // The peer is cut off at the bad byte. The test checks only that the connection ends.
  ASSERT_TRUE(bad_text.send_all("\xFF\nlater\n"));
  ASSERT_TRUE(saw_event("disconnect:1"));
  EXPECT_TRUE(bad_text.sees_end());

  ASSERT_TRUE(long_line.connect_to(kPort));
  ASSERT_TRUE(saw_event("connect:2"));
  // The result is not asserted, because the server may close while the send is still going on. The
  // limit is exactly 1 MiB of line text: the peer below sends 1 MiB plus a feed and is accepted.
  long_line.send_all(std::string(1024 * 1024 + 1, 'a'));  // no line feed ever comes
  ASSERT_TRUE(saw_event("disconnect:2"));
  EXPECT_TRUE(long_line.sees_end());
  EXPECT_EQ(pop_inbox_line(), "");

  ASSERT_TRUE(fine.connect_to(kPort));
  ASSERT_TRUE(fine.send_all(std::string(1024 * 1024, 'b') + "\n"));
  std::string line;
  ASSERT_TRUE(wait_until([&] { return !(line = pop_inbox_line()).empty(); }));
  EXPECT_EQ(line.size(), 1024u * 1024u);
}

TEST_F(NetTcp, PeerThatStopsReadingIsDroppedWhenItsQueueFills) {
  start_net_server(kPort);
  RawPeer slow;
  ASSERT_TRUE(slow.connect_to(kPort));
  ASSERT_TRUE(saw_event("connect:1"));
  const std::string line(1024, 'z');
  // The peer never reads. The loop ends once the client count drops or after 100000 lines of 1
  // KiB, about 100 MiB, which is well past the 64 MiB channel bound.
  for (int i = 0; i < 100000 && count_net_clients() == 1; ++i) send_net_line(line);
  ASSERT_TRUE(saw_event("disconnect:1"));
  EXPECT_TRUE(wait_until([] { return read_net_status() == 1; }));
  // Being dropped shows up on the peer's side as a reset, not an orderly end of stream.
  EXPECT_TRUE(slow.sees_reset());
}

TEST_F(NetTcp, ClientExchangesLinesAndClosing) {
  Socket listener = raw_listener(kPort);
  ASSERT_TRUE(listener.valid());
  start_net_client(kDefaultHost, kDefaultTcpPort);
  RawPeer server_side;
  server_side.adopt(accept_one(listener));
  ASSERT_TRUE(server_side.socket().valid());
  // A connected client reports status 2 and a count of 1, but it lists no ids. Lines from the
  // server come back with sender 0.
  ASSERT_TRUE(wait_until([] { return read_net_status() == 2; }));
  EXPECT_EQ(count_net_clients(), 1u);
  EXPECT_EQ(list_net_clients(), "");

  send_net_line("hello");
  EXPECT_EQ(server_side.read_line(), "hello\n");
  ASSERT_TRUE(server_side.send_all("hey\r\n"));
  EXPECT_EQ(next_line_with_sender(), "0|hey");
  EXPECT_EQ(drain_net_events(), "");  // a client has no events

  close_net_state();
  EXPECT_EQ(read_net_status(), 0);
  EXPECT_TRUE(server_side.sees_end());  // the server sees the disconnect
}

TEST_F(NetTcp, ClientToAServerThatStopsReadingIsDropped) {
  Socket listener = raw_listener(kPort);
  start_net_client("127.0.0.1", kPort);
  RawPeer server_side;
  server_side.adopt(accept_one(listener));
  ASSERT_TRUE(wait_until([] { return read_net_status() == 2; }));
  const std::string line(1024, 'z');
  // The loop stops as soon as the client is dropped and the status leaves 2.
  for (int i = 0; i < 100000 && read_net_status() == 2; ++i) send_net_line(line);
  EXPECT_TRUE(wait_until([] { return read_net_status() == 0; }));
  EXPECT_TRUE(server_side.sees_reset());
}

TEST_F(NetTcp, JoiningADeadPortGivesStatusZero) {
  // Nothing listens on 7779, so the join fails and the status goes back to 0.
  start_net_client("127.0.0.1", 7779);
  EXPECT_TRUE(wait_until([] { return read_net_status() == 0; }));
  EXPECT_EQ(count_net_clients(), 0u);
  send_net_line("lost");  // dropped without error
}

// Counts the entries of a directory. Under /proc/self this gives the process's threads and open
// descriptors.
std::size_t entries_in(const char* directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
    ++count;
  }
  return count;
}

// A server whose accept queue is full drops the client's SYNs, so its connect
// would wait for minutes: closing or joining again ends it, and with it its
// thread and descriptors.
TEST_F(NetTcp, ClosingOrJoiningAgainEndsAPendingJoin) {
  Socket listener = raw_listener(7780);
  ASSERT_TRUE(listener.valid());
  // Listening again with a backlog of 0, then making three non-blocking connects, fills the accept
  // queue. The join attempts below then hang in connect.
  ASSERT_EQ(::listen(listener.fd(), 0), 0);
  std::vector<Socket> fillers;  // never accepted
  sockaddr_in address = testing::loopback(7780);
  for (int i = 0; i < 3; ++i) {
    fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(fillers.back().fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The baseline is taken after the fillers and the 100 ms settle, so the fillers' own descriptors
  // are not counted as leftovers.
  const std::size_t threads = entries_in("/proc/self/task");
  const std::size_t descriptors = entries_in("/proc/self/fd");
  // Even rounds close the join, and odd rounds are replaced by the next start. The last round, 19,
  // is odd, so one join is still pending afterwards.
  for (int i = 0; i < 20; ++i) {
    start_net_client("127.0.0.1", 7780);
    if (i % 2 == 0) close_net_state();  // else the next join replaces it
  }
  EXPECT_EQ(read_net_status(), 1);  // the last join is still connecting
  close_net_state();
  // Pending joins end in the background, so the counts are polled until they fall back to the
  // baseline.
  EXPECT_TRUE(wait_until([&] {
    return entries_in("/proc/self/task") <= threads && entries_in("/proc/self/fd") <= descriptors;
  })) << entries_in("/proc/self/task") << " threads, " << entries_in("/proc/self/fd")
      << " descriptors";
}

TEST_F(NetTcp, ReplacingAHostClosesTheOldOneAndFreesItsPort) {
  start_net_server(kPort);
  RawPeer old_peer;
  ASSERT_TRUE(old_peer.connect_to(kPort));
  ASSERT_TRUE(saw_event("connect:1"));

  start_net_server(kPort);  // same port: free again at once
  EXPECT_TRUE(old_peer.sees_end());
  RawPeer new_peer;
  ASSERT_TRUE(new_peer.connect_to(kPort));
  events_.clear();
  // The new state numbers its peers from 1 again. events_ is cleared first so that the old state's
  // events cannot satisfy this wait.
  ASSERT_TRUE(saw_event("connect:1"));  // a fresh counter in the new state
  ASSERT_TRUE(new_peer.send_all("new\n"));
  EXPECT_EQ(next_line_with_sender(), "1|new");
  EXPECT_EQ(list_net_clients(), "1");  // the old reader did not remove it
  EXPECT_EQ(events_, (std::vector<std::string>{"connect:1"}));
  EXPECT_EQ(read_net_status(), 2);

  // A client replacing the host: the old listener is gone, the port refuses.
  start_net_client("127.0.0.1", 7779);
  EXPECT_TRUE(new_peer.sees_end());
  Socket probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = testing::loopback(kPort);
  EXPECT_NE(::connect(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

TEST_F(NetTcp, ReachabilityReport) {
  const std::string lan = "LAN IP (give to same-network joiners): 127.0.0.1\n";
  EXPECT_EQ(test_net_reachability(kPort), "TCP bind 0.0.0.0:7777: OK (host can listen)\n" + lan);
  // Port 0 is probed and reported as given.
  EXPECT_EQ(test_net_reachability(0), "TCP bind 0.0.0.0:0: OK (host can listen)\n" + lan);
  start_net_server(kPort);
  // Probing while the listener is still binding could take the port from it:
  // a real connection first proves that the listener holds the port.
  RawPeer peer;
  // The connect only succeeds once the listener holds the port, so the probe below cannot race its
  // bind.
  ASSERT_TRUE(peer.connect_to(kPort));
  const std::string held =
      "TCP bind 0.0.0.0:7777: FAILED -- Address already in use (os error 98)\n" + lan;
  // The report passes the OS error text and number through.
  EXPECT_EQ(test_net_reachability(kPort), held);
  close_net_state();
  EXPECT_EQ(test_net_reachability(kPort), "TCP bind 0.0.0.0:7777: OK (host can listen)\n" + lan);
}

// A joiner dialling a free port while it is probed is refused, never taken in
// by the probe and then reset.
TEST_F(NetTcp, ReachabilityProbeNeverAcceptsAJoiner) {
  std::atomic<bool> done{false};
  // Probes kPort in a loop until told to stop. Nothing else listens there, because SetUp closed
  // all state.
  std::thread prober([&] {
    while (!done.load()) test_net_reachability(kPort);
  });
  int accepted = 0;
  // For 300 ms the main thread keeps dialling kPort. Any connect that completes would mean a probe
  // took in a joiner.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    Socket probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = testing::loopback(kPort);
    if (::connect(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ++accepted;
    }
  }
  done.store(true);
  prober.join();
  EXPECT_EQ(accepted, 0);
}

}  // namespace
}  // namespace kest::net
