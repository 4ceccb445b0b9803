// The wire format: line splitting, line ends, UTF-8 checks and the length cap,
// over a local socket pair (no network needed).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "host/utf8.hpp"
#include "net/line_io.hpp"
#include "net/socket.hpp"
#include "net_test_support.hpp"

namespace kest::net {
namespace {

struct Pair {
  Socket ours, theirs;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours = Socket(fds[0]);
    theirs = Socket(fds[1]);
  }
};

int tcp_state(const Socket& socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return ::getsockopt(socket.fd(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_state : -1;
}

// Everything the reader yields for `bytes` followed by the end of the stream.
std::vector<std::string> read_all(const std::string& bytes, LineRead* last) {
  Pair pair;
  std::thread writer([&] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t sent = ::send(pair.theirs.fd(), rest.data(), rest.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::shutdown(pair.theirs.fd(), SHUT_WR);
  });
  LineReader reader(pair.ours.fd());
  std::vector<std::string> lines;
  LineText line;
  while ((*last = reader.next(line)) == LineRead::kLine) lines.emplace_back(line);
  pair.ours.close();  // lets a writer still sending after an error finish
  writer.join();
  return lines;
}

TEST(NetLineReader, SplitsAndStripsLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    LineRead last;
  };
  const std::string max_line(kMaxLineBytes, 'a');
  const Case cases[] = {
      {"hi\r\n", {"hi"}, LineRead::kEnd},
      {"\n", {""}, LineRead::kEnd},
      {"\r\n", {""}, LineRead::kEnd},
      {"ab\r\r\nc\n", {"ab", "c"}, LineRead::kEnd},
      {"one\ntail", {"one", "tail"}, LineRead::kEnd},
      {"", {}, LineRead::kEnd},
      {"caf\xC3\xA9\n", {"caf\xC3\xA9"}, LineRead::kEnd},
      {"ok\n\xFF\nlater\n", {"ok"}, LineRead::kError},
      {max_line + "\n", {max_line}, LineRead::kEnd},
      {max_line + "a\nnext\n", {}, LineRead::kError},
      {max_line + "a", {}, LineRead::kError},
  };
  for (const Case& c : cases) {
    LineRead last;
    std::vector<std::string> lines = read_all(c.bytes, &last);
    EXPECT_EQ(lines, c.lines) << c.bytes.substr(0, 40);
    EXPECT_EQ(last, c.last) << c.bytes.substr(0, 40);
  }
}

TEST(NetLineReader, LinesLongerThanTheBufferArriveWhole) {
  std::string line(20000, 'x');
  LineRead last;
  EXPECT_EQ(read_all(line + "\n" + line + "\n", &last), (std::vector<std::string>{line, line}));
}

// A last line without a line feed arrives only when the peer ended its
// stream before any reset, whichever call took the reset's error off the
// connection: the reader itself, or the writer's send before it. When this
// side cuts the connection (a dropped peer), the line still arrives if the
// peer's end came first, and never while the peer is still sending.
TEST(NetLineReader, LastLineArrivesOnlyWhenTheEndCameBeforeAnyReset) {
  KEST_REQUIRE_NET_NAMESPACE();
  enum class End { kEndOnly, kEndThenReset, kReset, kStillOpen };
  enum Taker { kReader, kWriter, kCutHere };
  struct Case {
    End end;
    Taker taker;
    LineRead first;
  };
  const Case cases[] = {
      {End::kEndOnly, kReader, LineRead::kLine},      {End::kEndThenReset, kReader, LineRead::kLine},
      {End::kEndThenReset, kWriter, LineRead::kLine}, {End::kReset, kReader, LineRead::kError},
      {End::kReset, kWriter, LineRead::kError},       {End::kEndOnly, kCutHere, LineRead::kLine},
      {End::kEndThenReset, kCutHere, LineRead::kLine}, {End::kStillOpen, kCutHere, LineRead::kError},
      {End::kReset, kCutHere, LineRead::kError},
  };
  Socket listener = testing::raw_listener(0);
  ASSERT_TRUE(listener.valid());
  const std::uint16_t port = testing::port_of(listener);
  ASSERT_NE(port, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end) * 3 + c.taker);
    testing::RawPeer theirs;
    ASSERT_TRUE(theirs.connect_to(port));
    Socket ours = testing::accept_one(listener);
    ASSERT_TRUE(ours.valid());
    ASSERT_TRUE(write_line(ours.fd(), "unread"));  // a close now resets
    ASSERT_TRUE(theirs.send_all("tail"));
    if (c.end == End::kEndOnly || c.end == End::kEndThenReset) ::shutdown(theirs.socket().fd(), SHUT_WR);
    if (c.end == End::kEndOnly) {
      ASSERT_TRUE(testing::wait_until([&] { return tcp_state(ours) == TCP_CLOSE_WAIT; }));
    } else if (c.end == End::kStillOpen) {
      char peek[4];
      ASSERT_TRUE(testing::wait_until(
          [&] { return ::recv(ours.fd(), peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT) == 4; }));
    } else {
      if (c.end == End::kReset) {
        linger reset{1, 0};
        ::setsockopt(theirs.socket().fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      theirs.close();
      ASSERT_TRUE(testing::wait_until([&] { return tcp_state(ours) == TCP_CLOSE; }));
    }
    WriteProgress writer;
    if (c.taker == kWriter) {
      EXPECT_FALSE(write_line(ours.fd(), "more", -1, &writer));
    }
    StreamEnd end(&writer.error);
    if (c.taker == kCutHere) {
      end.cut(ours.fd());  // as a dropped peer's connection is ended
      ours.abort();
    }
    LineReader reader(ours.fd(), &end);
    LineText line;
    EXPECT_EQ(reader.next(line), c.first);
    if (c.first == LineRead::kLine) {
      EXPECT_EQ(std::string_view(line), "tail");
      EXPECT_EQ(reader.next(line), LineRead::kEnd);
    }
  }
}

TEST(NetWriteLine, AddsOneLineFeed) {
  Pair pair;
  ASSERT_TRUE(write_line(pair.ours.fd(), "a\nb"));
  ASSERT_TRUE(write_line(pair.ours.fd(), ""));
  char buffer[16];
  ssize_t got = ::recv(pair.theirs.fd(), buffer, sizeof buffer, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "a\nb\n\n");
  pair.theirs.close();
  EXPECT_FALSE(write_line(pair.ours.fd(), "gone"));  // no SIGPIPE, just false
}

TEST(NetUtf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true, "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", false, fffd},
      {"\xC0\x80", false, fffd + fffd},                        // over-long form
      {"\xED\xA0\x80", false, fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"a\xF0\x9F\x98", false, "a" + fffd},                    // cut sequence: one replacement
      {"\xE2\x82z", false, fffd + "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

}  // namespace
}  // namespace kest::net
