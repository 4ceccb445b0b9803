// The bound on the lines waiting in all outgoing channels together, at its
// exact edges: connections without sockets and a budget of 100 bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/net_state.hpp"

namespace kest::net {
namespace {

constexpr std::size_t kBound = 100;

struct Step {
  enum Kind { kTo, kEvery, kTake, kWrote, kWaits } kind;
  std::uint64_t id = 0;   // all but kEvery
  std::size_t bytes = 0;  // kTo, kEvery, kWrote; kWaits: since when
  std::size_t times = 1;
};
Step to(std::uint64_t id, std::size_t bytes, std::size_t times = 1) {
  return {Step::kTo, id, bytes, times};
}
Step every(std::size_t bytes) { return {Step::kEvery, 0, bytes}; }
// The writer of `id` is done with the line it was writing, if any, and takes
// its oldest line, which counts until the writer is done with it.
Step take(std::uint64_t id) { return {Step::kTake, id}; }
// The writer of `id` has written `bytes` of the line it is writing, enough
// to count as getting on with it.
Step wrote(std::uint64_t id, std::size_t bytes) { return {Step::kWrote, id, bytes}; }
// The writer of `id` has waited for its peer since `tick`.
Step waits(std::uint64_t id, std::size_t tick) { return {Step::kWaits, id, tick}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* open;  // ids whose channels are still open
  std::size_t waiting;
};

// Three connections 1, 2 and 3, all reading nothing unless a step takes.
TEST(NetOutgoing, ServerDropsTheFullestPastTheTotal) {
  const Case cases[] = {
      {"the bound itself is reached", {to(1, 60), to(2, 40)}, "1,2,3", 100},
      {"one byte past drops the fullest, not the target",
       {to(1, 60), to(2, 40), to(2, 1)},
       "2,3",
       41},
      {"the fullest target is dropped and gets nothing",
       {to(1, 60), to(2, 30), to(1, 20)},
       "2,3",
       30},
      {"of equals the lowest id goes", {to(1, 50), to(2, 50), to(3, 1)}, "2,3", 51},
      {"dropping goes on while still past", {to(1, 40), to(2, 35), to(3, 25), to(3, 70)}, "3", 95},
      {"dropping stops at the target", {to(1, 40), to(2, 35), to(3, 25), to(3, 80)}, "", 0},
      {"a line to all is counted once", {every(30), every(30), every(30), every(10)}, "1,2,3", 100},
      // 1 and 2 share what they hold: both go before the reader loses a line;
      // the reader's second line is still being written.
      {"a reader keeps every line", {every(40), take(3), every(40), take(3), every(30)}, "3", 70},
      {"a line past the bound into empty channels is taken", {every(150)}, "1,2,3", 150},
      {"written lines make room",
       {to(1, 60), to(1, 10), to(2, 30), take(1), take(1), to(2, 60)},
       "1,2,3",
       100},
      {"a line being written counts", {to(1, 60), to(2, 40), take(1), to(2, 1)}, "2,3", 41},
      {"only what is left to write of it counts",
       {to(1, 60), take(1), wrote(1, 50), to(2, 30), to(3, 20)},
       "1,3",
       80},
      {"a writer that waits for its peer goes before one that writes",
       {to(1, 60), take(1), to(2, 30), waits(2, 5), to(3, 20)},
       "1,3",
       80},
      {"of waiting writers the one waiting since the longest goes",
       {to(1, 30), take(1), to(2, 40), take(2), waits(1, 7), waits(2, 3), to(3, 40)},
       "1,3",
       70},
      {"one whose line waits for its writer goes before one partway",
       {to(1, 60), take(1), wrote(1, 10), to(2, 30), to(3, 20)},
       "1,3",
       80},
      {"a waiting writer that holds nothing is passed over",
       {to(1, 60), take(1), wrote(1, 61), waits(1, 1), to(2, 30), to(3, 20)},
       "1,3",
       80},
      // 1 holds as many lines as a channel takes, none with a byte: refused by
      // its own bound first, 1 gets no line, so nothing makes room for it.
      {"a target past its own bound goes first",
       {to(2, 99), to(1, 0, kChannelLimit), to(1, 5)},
       "2,3",
       99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto budget = std::make_shared<OutgoingBudget>(kBound);
    NetConnections peers;
    for (std::uint64_t id = 1; id <= 3; ++id) {
      peers.peers.emplace(id, NetConnection{std::make_shared<LineChannel>(), Socket()});
    }
    for (const Step& step : c.steps) {
      for (std::size_t i = 0; i < step.times; ++i) {
        LineChannel* channel =
            step.kind == Step::kEvery ? nullptr : peers.peers.at(step.id).channel.get();
        if (step.kind == Step::kTake) {
          ASSERT_GT(channel->waiting_bytes(), 0u);  // receive() would wait for ever
          ASSERT_NE(channel->receive(), nullptr);
        } else if (step.kind == Step::kWrote) {
          channel->progress().written = step.bytes;
          channel->progress().waiting_since = 0;
        } else if (step.kind == Step::kWaits) {
          channel->progress().waiting_since = static_cast<std::int64_t>(step.bytes);
        } else {
          std::optional<std::uint64_t> id;
          if (step.kind == Step::kTo) id = step.id;
          queue_server_line(peers, budget, id, std::string(step.bytes, 'x'));
        }
      }
    }
    std::string open;
    for (auto& [id, connection] : peers.peers) {
      if (!connection.channel->open()) continue;
      if (!open.empty()) open += ',';
      open += std::to_string(id);
    }
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(budget->waiting(), c.waiting);
  }
}

TEST(NetOutgoing, ClientIsCutOffPastTheTotal) {
  auto budget = std::make_shared<OutgoingBudget>(kBound);
  NetClient client;
  queue_client_line(client, budget, std::string(60, 'x'));
  queue_client_line(client, budget, std::string(40, 'x'));
  EXPECT_EQ(budget->waiting(), 100u);
  queue_client_line(client, budget, "x");
  EXPECT_FALSE(client.channel->open());
  EXPECT_EQ(budget->waiting(), 0u);

  NetClient fresh;
  queue_client_line(fresh, budget, std::string(150, 'x'));  // into an empty channel
  EXPECT_EQ(budget->waiting(), 150u);
  EXPECT_TRUE(fresh.channel->open());
}

}  // namespace
}  // namespace kest::net
