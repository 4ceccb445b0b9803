// Bounded queues, the poisoning lock and the argument conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/guarded.hpp"
#include "net/net.hpp"
#include "net/queues.hpp"

namespace kest::net {
namespace {

InboxEntry entry(std::uint64_t id, std::string_view text) { return {id, LineText(text)}; }

TEST(NetQueues, InboxAndEventsDropTheirOldest) {
  NetInbox inbox;
  for (int i = 0; i <= 4096; ++i) inbox.push(entry(7, std::to_string(i)));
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
  for (int i = 0; i < 70; ++i) inbox.push(entry(1, std::to_string(i) + std::string(kMiB - 2, 'x')));
  auto first = inbox.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string_view(first->line).substr(0, 2), "6x");
  std::size_t count = 1;
  while (inbox.pop()) ++count;
  EXPECT_EQ(count, kInboxByteLimit / kMiB);
  // Popped lines make room again; a short line after the long ones is kept.
  inbox.push(entry(2, std::string(kInboxByteLimit, 'y')));
  inbox.push(entry(3, "short"));
  EXPECT_EQ(inbox.pop()->id, 3u);
}

// Senders that push in turn, their lines numbered from 1 per sender; what
// the inbox then gives back, per sender: "id:count first..last".
TEST(NetQueues, InboxBoundsTakeFromTheSenderHoldingTheMost) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Push {
    std::uint64_t id;
    int count;
    std::size_t bytes;
  };
  struct Case {
    const char* name;
    std::vector<Push> round;
    int rounds;
    const char* kept;
  };
  const Case cases[] = {
      {"one sender loses its oldest", {{7, 4097, 1}}, 1, "7:4096 2..4097"},
      {"a flooder loses its own oldest", {{2, 1, 1}, {1, 5000, 1}}, 1, "1:4095 906..5000 2:1 1..1"},
      {"a paced sender keeps every line", {{1, 100, 1}, {2, 1, 1}}, 50,
       "1:4046 955..5000 2:50 1..50"},
      {"past the byte bound the flooder loses its own",
       {{2, 3, kMiB}, {1, 100, kMiB}},
       1,
       "1:61 40..100 2:3 1..3"},
      {"of equals the oldest line goes", {{1, 1, 1}, {2, 1, 1}}, 2049,
       "1:2048 2..2049 2:2048 2..2049"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetInbox inbox;
    std::map<std::uint64_t, int> sent;
    for (int round = 0; round < c.rounds; ++round) {
      for (const Push& push : c.round) {
        for (int i = 0; i < push.count; ++i) {
          std::string text = std::to_string(++sent[push.id]);
          text.resize(std::max(push.bytes, text.size()), 'x');
          inbox.push(entry(push.id, text));
        }
      }
    }
    struct Kept {
      int count = 0, first = 0, last = 0;
    };
    std::map<std::uint64_t, Kept> kept;
    while (auto popped = inbox.pop()) {
      Kept& k = kept[popped->id];
      const int number = std::stoi(std::string(popped->line));
      ASSERT_GT(number, k.last) << "out of order";
      if (k.count++ == 0) k.first = number;
      k.last = number;
    }
    std::string summary;
    for (const auto& [id, k] : kept) {
      if (!summary.empty()) summary += ' ';
      summary += std::to_string(id) + ":" + std::to_string(k.count) + " " +
                 std::to_string(k.first) + ".." + std::to_string(k.last);
    }
    EXPECT_EQ(summary, c.kept);
  }
}

// Many senders holding a line or a few each, and one that floods past the
// bound: lines come back oldest first across all senders.
TEST(NetQueues, InboxGivesLinesBackInArrivalOrder) {
  NetInbox inbox;
  int number = 0;
  for (std::uint64_t id = 1; id <= 3000; ++id) {
    inbox.push(entry(id, std::to_string(++number)));
    if (id % 7 == 0) inbox.push(entry(id, std::to_string(++number)));
    if (id % 500 == 0) {
      for (int i = 0; i < 1000; ++i) inbox.push(entry(9000, std::to_string(++number)));
    }
  }
  int last = 0;
  std::size_t count = 0;
  while (auto popped = inbox.pop()) {
    const int got = std::stoi(std::string(popped->line));
    ASSERT_GT(got, last);
    last = got;
    ++count;
  }
  EXPECT_EQ(count, kInboxLimit);
  EXPECT_EQ(last, number);
}

// A line's text as it grows from a few bytes past the size at which it moves
// to a mapping of its own, and on through several growths of the mapping.
TEST(NetQueues, LineTextKeepsItsBytesAsItGrows) {
  LineText text;
  std::string want;
  for (std::size_t piece = 1; want.size() < (std::size_t{3} << 20); piece = piece * 3 + 1) {
    std::string bytes(piece % 300000 + 1, static_cast<char>('a' + piece % 26));
    text.append(bytes.data(), bytes.size());
    want += bytes;
    ASSERT_EQ(std::string_view(text), want);
  }
  EXPECT_TRUE(text.mapped());
  LineText copy = text;
  LineText moved = std::move(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string_view(moved), want);
  EXPECT_EQ(std::string_view(copy), want);
  copy.truncate(5);
  EXPECT_EQ(copy, want.substr(0, 5));
}

// The reader's line keeps its pool from one text to the next; a text in a
// mapping that moved on gives the mapping back to that pool when freed, and
// the next long text takes it again.
TEST(NetQueues, LineTextMappingsGoBackToTheReadersPool) {
  auto pool = std::make_shared<LinePool>();
  LineText reading(pool);
  const std::string long_text(100000, 'l');
  for (int round = 0; round < 3; ++round) {
    reading.append(long_text.data(), long_text.size());
    ASSERT_TRUE(reading.mapped());
    EXPECT_EQ(pool->held(), 0u);
    {
      LineText delivered = std::move(reading);
      EXPECT_EQ(std::string_view(delivered), long_text);
    }
    EXPECT_EQ(pool->held(), std::size_t{128} << 10);
    reading.clear();
  }
  reading.append("short", 5);
  LineText delivered = std::move(reading);
  EXPECT_EQ(delivered, "short");
  EXPECT_EQ(pool->held(), std::size_t{128} << 10);
}

// Outgoing lines counted in an unbounded budget.
std::shared_ptr<const OutgoingLine> line_of(std::string text) {
  static auto budget = std::make_shared<OutgoingBudget>();
  return std::make_shared<const OutgoingLine>(budget, std::move(text));
}

TEST(NetQueues, ChannelRefusesPast64MiB) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  LineChannel channel;
  for (std::size_t i = 0; i < kChannelByteLimit / kMiB; ++i) {
    ASSERT_EQ(channel.send(line_of(std::string(kMiB, 'x'))), LineChannel::Send::kQueued) << i;
  }
  EXPECT_TRUE(channel.full_for(1));
  EXPECT_EQ(channel.send(line_of("x")), LineChannel::Send::kFull);
  ASSERT_TRUE(channel.receive());
  EXPECT_FALSE(channel.full_for(kMiB));
  EXPECT_TRUE(channel.full_for(kMiB + 1));
  EXPECT_EQ(channel.send(line_of(std::string(kMiB, 'y'))), LineChannel::Send::kQueued);
  EXPECT_EQ(channel.send(line_of("x")), LineChannel::Send::kFull);
  channel.close();
  EXPECT_FALSE(channel.full_for(1));  // closed: refused as closed, not as full

  // One line longer than the bound still goes out when nothing waits before it.
  LineChannel empty;
  EXPECT_EQ(empty.send(line_of(std::string(kChannelByteLimit + 1, 'z'))),
            LineChannel::Send::kQueued);
  EXPECT_EQ(empty.send(line_of("x")), LineChannel::Send::kFull);
  EXPECT_EQ(empty.receive()->size(), kChannelByteLimit + 1);
  EXPECT_EQ(empty.send(line_of("x")), LineChannel::Send::kQueued);
}

TEST(NetQueues, ChannelRefusesWhenFullOrClosed) {
  LineChannel channel;
  for (std::size_t i = 0; i < kChannelLimit; ++i) {
    ASSERT_EQ(channel.send(line_of("x")), LineChannel::Send::kQueued);
  }
  EXPECT_EQ(channel.send(line_of("x")), LineChannel::Send::kFull);
  EXPECT_EQ(*channel.receive(), "x");
  EXPECT_EQ(channel.send(line_of("y")), LineChannel::Send::kQueued);
  channel.close();
  EXPECT_FALSE(channel.open());
  EXPECT_EQ(channel.send(line_of("z")), LineChannel::Send::kClosed);
  EXPECT_EQ(channel.receive(), nullptr);
}

// A line counts once however many channels hold it, until the last lets it
// go: a writer lets its line go when it takes the next or its channel closes.
TEST(NetQueues, BudgetCountsASharedLineOnce) {
  auto budget = std::make_shared<OutgoingBudget>(10);
  LineChannel one, two;
  {
    auto line = std::make_shared<const OutgoingLine>(budget, "abcd");
    EXPECT_EQ(budget->waiting(), 4u);
    one.send(line);
    two.send(line);
  }
  EXPECT_EQ(budget->waiting(), 4u);
  EXPECT_EQ(one.waiting_bytes(), 4u);
  EXPECT_EQ(two.waiting_bytes(), 4u);
  auto taken = one.receive();
  EXPECT_EQ(one.waiting_bytes(), 4u);
  two.close();
  EXPECT_EQ(two.waiting_bytes(), 0u);
  EXPECT_EQ(budget->waiting(), 4u);
  one.send(std::make_shared<const OutgoingLine>(budget, "ef"));
  EXPECT_EQ(budget->waiting(), 6u);
  EXPECT_EQ(*one.receive(), "ef");
  EXPECT_EQ(one.waiting_bytes(), 2u);
  EXPECT_EQ(budget->waiting(), 2u);
  one.close();
  EXPECT_EQ(budget->waiting(), 0u);
  EXPECT_EQ(*taken, "abcd");  // the writer's text outlives the lines
}

TEST(NetQueues, BudgetFitsUpToItsBoundExactly) {
  OutgoingBudget empty(10);
  EXPECT_TRUE(empty.fits(10));
  EXPECT_FALSE(empty.fits(11));
  auto budget = std::make_shared<OutgoingBudget>(10);
  OutgoingLine six(budget, "123456");
  EXPECT_TRUE(budget->fits(4));
  EXPECT_FALSE(budget->fits(5));
  OutgoingLine past(budget, "1234567890");  // lines are made past the bound too
  EXPECT_EQ(budget->waiting(), 16u);
  EXPECT_TRUE(budget->fits(0));
  EXPECT_FALSE(budget->fits(1));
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
