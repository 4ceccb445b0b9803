// The discovery table on a made-up clock: listing window, pruning and cap.
#include <gtest/gtest.h>

#include <string>

#include "net/peer_table.hpp"

namespace kest::net {
namespace {

using std::chrono::milliseconds;

TEST(NetPeerTable, ListsSendersHeardInTheLastFiveSeconds) {
  const PeerClock::time_point t0{};
  PeerTable table;
  table.record("10.0.0.2", "room A", t0);
  table.record("10.0.0.3", "room B", t0 + milliseconds(3000));
  EXPECT_EQ(table.listing(t0 + milliseconds(4999)), "10.0.0.2|room A\n10.0.0.3|room B\n");
  EXPECT_EQ(table.listing(t0 + milliseconds(5000)), "10.0.0.3|room B\n");
  // An arrival after the reading (another thread's clock) still counts.
  EXPECT_EQ(table.listing(t0 - milliseconds(10)), "10.0.0.2|room A\n10.0.0.3|room B\n");
  // A newer message replaces the older one of the same address.
  table.record("10.0.0.2", "room C", t0 + milliseconds(6000));
  EXPECT_EQ(table.listing(t0 + milliseconds(6000)), "10.0.0.2|room C\n10.0.0.3|room B\n");
}

TEST(NetPeerTable, StaleEntriesArePrunedAndTheTableIsCapped) {
  const PeerClock::time_point t0{};
  PeerTable table;
  for (std::size_t i = 0; i < 1000; ++i) {
    table.record("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), "spoof",
                 t0 + milliseconds(i));
  }
  EXPECT_EQ(table.size(), kPeerTableLimit);
  // The newest stay, the oldest made room.
  std::string listing = table.listing(t0 + milliseconds(1000));
  EXPECT_NE(listing.find("10.1.3.231|"), std::string::npos);
  EXPECT_EQ(listing.find("10.1.0.0|"), std::string::npos);
  // A sender heard more than five seconds later finds the rest pruned.
  table.record("10.0.0.9", "late", t0 + milliseconds(7000));
  EXPECT_EQ(table.size(), 1u);
}

TEST(NetPeerTable, AnnouncementTextStaysOnOneLine) {
  EXPECT_EQ(announcement_text("room\nA\r\nB"), "room A  B");
  EXPECT_EQ(announcement_text("ok\xFF"), "ok\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kest::net
