// Host-name lookups: which names may be looked up, the resolver's bounds read
// from its configuration, and lookups against a name server of the test's own
// (on 127.0.0.1:53 inside the private namespace) that answers, keeps silent,
// answers garbage or fails, counting the queries it gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "net/lookup_rules.hpp"
#include "net/name_lookup.hpp"
#include "net/socket.hpp"
#include "net_test_support.hpp"
#include "test_name_server.hpp"

namespace kest::net {
namespace {

TEST(LookupRules, HostNames) {
  const std::string label63(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters, the longest name accepted. With a trailing dot
  // (254) it still passes; one more letter instead fails.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    std::string host;
    bool accepted;
  };
  // Underscores and a leading digit pass. A hyphen may end a label but not start one. Empty labels
  // fail, except for the single trailing dot.
  const Case cases[] = {
      {"localhost", true},
      {"peer.test", true},
      {"peer.test.", true},  // a trailing dot
      {"Host-1.example.ORG", true},
      {"1a.test", true},
      {"a-.test", true},
      {"_srv.a_b.test", true},
      {label63 + ".test", true},
      {name253, true},
      {name253 + ".", true},
      {"", false},
      {".", false},
      {"a b.test", false},
      {"\xc3\xa9.test", false},  // not ASCII
      {"a%b\\c.test", false},
      {"a/b.test", false},
      {"a..test", false},
      {".a.test", false},
      {"a.test..", false},
      {"-a.test", false},
      {"a.-b.test", false},
      {std::string(64, 'a') + ".test", false},
      {name253 + "b", false},
      {std::string("a\0b.test", 8), false},
  };
  // Quotes around the host make an empty or space-bearing name visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(is_host_name(c.host), c.accepted) << "'" << c.host << "'";
}

// lookup_bounds parses the text it is given. Timeouts clamp to 1..30 seconds and attempts to 1..5.
// Values that are zero, negative or not numbers become 1. "3x" reads as 3, and an attempt count
// too large for int still clamps to 5. Only lines that start exactly with "options" and whitespace
// count, and a trailing carriage return is tolerated.
TEST(LookupRules, BoundsFromTheResolverConfiguration) {
  struct Case {
    const char* conf;
    int timeout_seconds;
    int attempts;
  };
  const Case cases[] = {
      {"", 5, 2},  // the system resolver's defaults
      {"nameserver 10.0.0.1\nsearch example.org\n", 5, 2},
      {"nameserver 10.0.0.1\noptions timeout:1 attempts:1\n", 1, 1},
      {"options attempts:3\noptions\ttimeout:7 rotate\n", 7, 3},
      {"options timeout:2 timeout:4\n", 4, 2},  // the last one holds
      {"options timeout:99 attempts:9\n", 30, 5},
      {"options timeout:0 attempts:0\n", 1, 1},
      {"options timeout:-3 attempts:x\n", 1, 1},
      {"options timeout:3x attempts:99999999999\n", 3, 5},
      {"options timeout:3\r\n", 3, 2},
      {"# options timeout:1\n; options attempts:1\n", 5, 2},
      {" options timeout:1\noptionstimeout:1\noption timeout:1\n", 5, 2},
      {"options ndots:2 retrans:1 retry:1\n", 5, 2},
      {"options timeout:1", 1, 2},  // no line feed at the end
  };
  for (const Case& c : cases) {
    const LookupBounds bounds = lookup_bounds(c.conf);
    EXPECT_EQ(bounds.timeout_seconds, c.timeout_seconds) << "'" << c.conf << "'";
    EXPECT_EQ(bounds.attempts, c.attempts) << "'" << c.conf << "'";
  }
}

using testing::Answers;
using testing::TestNameServer;

// A resolver configuration that names the test's server.
class ResolverConfiguration {
 public:
  // The file name carries the process id under TMPDIR or /tmp, so separate test processes do not
  // overwrite each other's configuration.
  explicit ResolverConfiguration(const std::string& options) {
    const char* directory = std::getenv("TMPDIR");
    path_ = std::string(directory != nullptr ? directory : "/tmp") + "/kest-resolv-" +
            std::to_string(::getpid()) + ".conf";
    // Names the loopback server first, then the case's options line, ending with a line feed.
    std::ofstream(path_) << "nameserver 127.0.0.1\n" << options << "\n";
  }
  ~ResolverConfiguration() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Skips the test when the private network namespace is missing or the server could not bind port
// 53. GTEST_SKIP returns from the test body, and do/while(0) keeps the macro a single statement.
#define KEST_REQUIRE_NAME_SERVER(server)                              \
  do {                                                                \
    KEST_REQUIRE_NET_NAMESPACE();                                     \
    if (!(server).valid()) GTEST_SKIP() << "port 53 cannot be bound"; \
  } while (0)

TEST(NameLookup, AnswerFromTheNameServer) {
  TestNameServer server(Answers::Address);
  KEST_REQUIRE_NAME_SERVER(server);
  ResolverConfiguration conf("options timeout:1 attempts:1");
  // -1 means no cancel descriptor, as opposed to cancel.fd() in the cancel test.
  auto found = lookup_stream_addresses("peer.test", 7777, -1, conf.path());
  ASSERT_TRUE(std::holds_alternative<std::vector<ResolvedAddress>>(found))
      << "error " << std::get<int>(found);
  const auto& addresses = std::get<std::vector<ResolvedAddress>>(found);
  ASSERT_EQ(addresses.size(), 1u);
  ASSERT_EQ(addresses[0].family, AF_INET);
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addresses[0].address);
  // Answers::Address replies with the loopback address, and the result carries the requested port
  // in network order.
  EXPECT_EQ(ntohl(v4->sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(v4->sin_port), 7777);
}

TEST(NameLookup, WhatIsNoHostNameIsNeverAsked) {
  TestNameServer server(Answers::Address);
  KEST_REQUIRE_NAME_SERVER(server);
  ResolverConfiguration conf("options timeout:1 attempts:1");
  using namespace std::string_literals;
  // The system's calls would read a name holding a NUL only up to it.
  for (const std::string& host :
       {"a b.test"s, "\xc3\xa9.test"s, "a%b\\c.test"s, ""s, "-a.test"s, "127.0.0.1\0evil"s,
        "::1\0evil"s, "peer.test\0evil"s, "localhost\0evil"s, "evil\0.test"s}) {
    auto found = lookup_stream_addresses(host, 7777, -1, conf.path());
    ASSERT_TRUE(std::holds_alternative<int>(found)) << "'" << host << "'";
    EXPECT_EQ(std::get<int>(found), EINVAL) << "'" << host << "'";
  }
  // No query reached the server, so every name was refused before any request was sent.
  EXPECT_EQ(server.queries(), 0);
}

// The time-out and attempts of the configuration hold: each attempt asks for
// both address families once, and a silent server is given the time-out per
// attempt (the library alone would double it on the second).
TEST(NameLookup, NameServersThatFailAreAskedAsOftenAsTheSystemWould) {
  KEST_REQUIRE_NET_NAMESPACE();
  struct Case {
    Answers answers;
    const char* options;
    int queries;
    double least_seconds;
    double most_seconds;
  };
  // Silence: 2 attempts × 2 families = 4 queries, about 1 s each attempt, so about 2 s. Garbage: 2
  // queries, and waits out the 1 s timeout. Server failure and refusal: 4 queries, returned well
  // under a second with no waiting.
  const Case cases[] = {
      {Answers::Silence, "options timeout:1 attempts:2", 4, 1.9, 2.9},
      {Answers::Garbage, "options timeout:1 attempts:1", 2, 0.9, 1.9},
      {Answers::ServerFailure, "options timeout:1 attempts:2", 4, 0.0, 0.9},
      {Answers::Refusal, "options timeout:1 attempts:2", 4, 0.0, 0.9},
  };
  for (const Case& c : cases) {
    TestNameServer server(c.answers);
    KEST_REQUIRE_NAME_SERVER(server);
    ResolverConfiguration conf(c.options);
    const auto start = std::chrono::steady_clock::now();
    auto found = lookup_stream_addresses("peer.test", 7777, -1, conf.path());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int answers = static_cast<int>(c.answers);
    // Every case ends in an error number, never an address list.
    EXPECT_TRUE(std::holds_alternative<int>(found)) << "answers " << answers;
    EXPECT_EQ(server.queries(), c.queries) << "answers " << answers;
    EXPECT_GE(seconds, c.least_seconds) << "answers " << answers;
    EXPECT_LT(seconds, c.most_seconds) << "answers " << answers;
  }
}

// A lookup that waits on a silent server ends at once when cancelled.
TEST(NameLookup, CancelEndsAWaitingLookup) {
  TestNameServer server(Answers::Silence);
  KEST_REQUIRE_NAME_SERVER(server);
  // A 30 s timeout makes the 2 s bound below prove that cancelling, not timing out, ended the
  // wait.
  ResolverConfiguration conf("options timeout:30 attempts:1");
  WakeUp cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel.raise();
  });
  const auto start = std::chrono::steady_clock::now();
  auto found = lookup_stream_addresses("peer.test", 7777, cancel.fd(), conf.path());
  const auto waited = std::chrono::steady_clock::now() - start;
  canceller.join();
  ASSERT_TRUE(std::holds_alternative<int>(found));
  EXPECT_EQ(std::get<int>(found), ECANCELED);
  EXPECT_LT(waited, std::chrono::seconds(2));
  // One query per address family was sent before the cancel arrived.
  EXPECT_EQ(server.queries(), 2);
}

}  // namespace
}  // namespace kest::net
