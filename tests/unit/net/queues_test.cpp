// Bounded queues, the poisoning lock and the argument conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "net/guarded.hpp"
#include "net/net.hpp"
#include "net/queues.hpp"

namespace kest::net {
namespace {

TEST(NetQueues, InboxAndEventsDropTheirOldest) {
  NetInbox inbox;
  for (int i = 0; i <= 4096; ++i) inbox.push({7, std::to_string(i)});
  auto first = inbox.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->line, "1");
  EXPECT_EQ(first->id, 7u);

  NetEvents events;
  for (int i = 0; i <= 256; ++i) events.push("connect:" + std::to_string(i));
  auto all = events.take_all();
  ASSERT_EQ(all.size(), 256u);
  EXPECT_EQ(all.front(), "connect:1");
  EXPECT_EQ(all.back(), "connect:256");
  EXPECT_TRUE(events.take_all().empty());
}

// Lines of 1 MiB: the byte bound, not the count, decides what is kept.
TEST(NetQueues, InboxKeepsTheNewest64MiB) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  NetInbox inbox;
  for (int i = 0; i < 70; ++i) inbox.push({1, std::to_string(i) + std::string(kMiB - 2, 'x')});
  auto first = inbox.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->line.substr(0, 2), "6x");
  std::size_t count = 1;
  while (inbox.pop()) ++count;
  EXPECT_EQ(count, kInboxByteLimit / kMiB);
  // Popped lines make room again; a short line after the long ones is kept.
  inbox.push({2, std::string(kInboxByteLimit, 'y')});
  inbox.push({3, "short"});
  EXPECT_EQ(inbox.pop()->id, 3u);
}

TEST(NetQueues, ChannelRefusesPast64MiB) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  LineChannel channel;
  for (std::size_t i = 0; i < kChannelByteLimit / kMiB; ++i) {
    ASSERT_EQ(channel.send(std::string(kMiB, 'x')), LineChannel::Send::kQueued) << i;
  }
  EXPECT_EQ(channel.send("x"), LineChannel::Send::kFull);
  ASSERT_TRUE(channel.receive());
  EXPECT_EQ(channel.send(std::string(kMiB, 'y')), LineChannel::Send::kQueued);
  EXPECT_EQ(channel.send("x"), LineChannel::Send::kFull);
  channel.close();

  // One line longer than the bound still goes out when nothing waits before it.
  LineChannel empty;
  EXPECT_EQ(empty.send(std::string(kChannelByteLimit + 1, 'z')), LineChannel::Send::kQueued);
  EXPECT_EQ(empty.send("x"), LineChannel::Send::kFull);
  EXPECT_EQ(empty.receive()->size(), kChannelByteLimit + 1);
  EXPECT_EQ(empty.send("x"), LineChannel::Send::kQueued);
}

TEST(NetQueues, ChannelRefusesWhenFullOrClosed) {
  LineChannel channel;
  for (std::size_t i = 0; i < kChannelLimit; ++i) {
    ASSERT_EQ(channel.send("x"), LineChannel::Send::kQueued);
  }
  EXPECT_EQ(channel.send("x"), LineChannel::Send::kFull);
  EXPECT_EQ(channel.receive(), "x");
  EXPECT_EQ(channel.send("y"), LineChannel::Send::kQueued);
  channel.close();
  EXPECT_EQ(channel.send("z"), LineChannel::Send::kClosed);
  EXPECT_EQ(channel.receive(), std::nullopt);
}

TEST(NetGuarded, ExceptionInsideTheLockPoisonsIt) {
  Guarded<int> value(1);
  EXPECT_TRUE(value.lock());
  try {
    auto lock = value.lock();
    *lock = 2;
    throw std::runtime_error("half done");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.lock());
  EXPECT_EQ(value.lock().operator->(), nullptr);
}

TEST(NetConversions, PortsAndConnectionIds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct PortCase {
    double number;
    std::uint16_t port;
  };
  for (auto c : {PortCase{7777, 7777}, PortCase{70000, 65535}, PortCase{-5, 0}, PortCase{nan, 0},
                 PortCase{80.9, 80}, PortCase{65535.5, 65535}}) {
    EXPECT_EQ(port_from_number(c.number), c.port) << c.number;
  }
  struct IdCase {
    double number;
    std::uint64_t id;
  };
  for (auto c : {IdCase{3.7, 3}, IdCase{-1, 0}, IdCase{nan, 0}, IdCase{1e30, UINT64_MAX},
                 IdCase{18446744073709551616.0, UINT64_MAX}}) {
    EXPECT_EQ(connection_id_from_number(c.number), c.id) << c.number;
  }
}

// No state: every call is neutral (no socket is touched).
TEST(NetState, WithoutStateEverythingIsNeutral) {
  close_net_state();
  EXPECT_EQ(read_net_status(), 0);
  EXPECT_EQ(pop_inbox_line(), "");
  EXPECT_EQ(pop_inbox_line_with_sender(), "");
  EXPECT_EQ(drain_net_events(), "");
  EXPECT_EQ(list_net_clients(), "");
  EXPECT_EQ(count_net_clients(), 0u);
  send_net_line("nobody");
  send_net_line_to(1, "nobody");
  close_net_state();
  EXPECT_EQ(read_net_status(), 0);
}

}  // namespace
}  // namespace kest::net
