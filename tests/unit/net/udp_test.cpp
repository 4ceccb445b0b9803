// Announcement, discovery and their ports, inside the private namespace
// (broadcasts reach the loopback device there).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/net.hpp"
#include "net_test_support.hpp"

namespace kest::net {
namespace {

using testing::loopback;
using testing::wait_until;

// A UDP socket bound to the port on any address, reading with a time-out.
class RawReceiver {
 public:
  explicit RawReceiver(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address = loopback(port, "0.0.0.0");
    EXPECT_EQ(::bind(socket_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  // The next datagram, or "(none)" after the time-out.
  std::string next(int timeout_ms) {
    pollfd entry{socket_.fd(), POLLIN, 0};
    if (::poll(&entry, 1, timeout_ms) <= 0) return "(none)";
    char buffer[1024];
    ssize_t got = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
    return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  }

 private:
  Socket socket_;
};

void send_datagram(const char* from_ip, std::uint16_t port, const std::string& bytes) {
  Socket socket(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in from = loopback(0, from_ip);
  ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to = loopback(port);
  ::sendto(socket.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

class NetUdp : public ::testing::Test {
 protected:
  void SetUp() override { KEST_REQUIRE_NET_NAMESPACE(); }
  void TearDown() override {
    if (IsSkipped()) return;
    // The announcer notices within a second; the next test may start its own.
    stop_net_announce();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
};

TEST_F(NetUdp, DiscoveryListsAnnouncements) {
  EXPECT_EQ(start_net_discovery(kDefaultUdpPort), "");  // just started, nothing heard
  start_net_announce(kDefaultUdpPort, "room A");
  EXPECT_TRUE(wait_until([] { return start_net_discovery(9999) == "127.0.0.1|room A\n"; }));

  start_net_announce(4321, "room\nB\r");  // new text, same port
  EXPECT_TRUE(
      wait_until([] { return start_net_discovery(kDefaultUdpPort) == "127.0.0.1|room B \n"; }));
}

TEST_F(NetUdp, LongDatagramsAreCutAt512Bytes) {
  start_net_discovery(kDefaultUdpPort);
  // 511 ASCII bytes, then a two-byte character across the cut, then more.
  std::string text = std::string(511, 'x') + "\xC3\xA9" + std::string(87, 'y');
  ASSERT_EQ(text.size(), 600u);
  const std::string expected = "127.0.0.2|" + std::string(511, 'x') + "\xEF\xBF\xBD\n";
  EXPECT_TRUE(wait_until([&] {
    send_datagram("127.0.0.2", kDefaultUdpPort, text);
    std::string listing = start_net_discovery(kDefaultUdpPort);
    return listing.find(expected) != std::string::npos;
  }));
}

TEST_F(NetUdp, PortChangesOnlyAfterStop) {
  RawReceiver first(7790), second(7791);
  start_net_announce(7790, "one");
  EXPECT_EQ(first.next(3000), "one");
  start_net_announce(7791, "two");
  EXPECT_TRUE(wait_until([&] { return first.next(1500) == "two"; }));
  EXPECT_EQ(second.next(1100), "(none)");

  stop_net_announce();
  // The announcer has ended once it stays silent past its one-second pass.
  while (first.next(1500) != "(none)") {
  }
  start_net_announce(7791, "three");
  EXPECT_EQ(second.next(3000), "three");
  EXPECT_EQ(first.next(1100), "(none)");
}

}  // namespace
}  // namespace kest::net
