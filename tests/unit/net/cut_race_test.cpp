// A dropped peer's line arrives whole or not at all, however late the reader
// looks: the peer's rest and its end of stream are made to arrive exactly
// between the receive that the drop ends and whatever the reader does next.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/line_io.hpp"
#include "net/net_state.hpp"
#include "net_test_support.hpp"

namespace {

// Run on the thread that armed them: `before` as each of its receives
// starts, `after` once it returned and before its caller sees the result.
struct ReceiveHooks {
  std::function<void()> before;
  std::function<void(ssize_t)> after;
};
thread_local const ReceiveHooks* receive_hooks = nullptr;

}  // namespace

// Every receive of this test program passes through here (a definition in
// the program comes before the C library's); unarmed threads see no change.
extern "C" ssize_t recv(int fd, void* buffer, size_t size, int flags) {
  using Receive = ssize_t (*)(int, void*, size_t, int);
  static const auto real = reinterpret_cast<Receive>(::dlsym(RTLD_NEXT, "recv"));
  const ReceiveHooks* hooks = receive_hooks;
  if (hooks != nullptr) hooks->before();
  const ssize_t got = real(fd, buffer, size, flags);
  if (hooks != nullptr) {
    const int saved = errno;
    hooks->after(got);
    errno = saved;
  }
  return got;
}

namespace kest::net {
namespace {

int tcp_state(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_state : -1;
}

int unread_bytes(int fd) {
  int count = -1;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// The peer sends a whole line and the first half of the next; the reader
// takes all of it and waits; then this side drops the peer. The peer's rest and its
// end of stream come either before the drop, or after it, between the
// receive the drop ends and the reader's next step. Only in the first case
// was the line whole when the drop came.
TEST(NetLineReader, ADroppedPeersLineArrivesWholeOrNotAtAll) {
  KEST_REQUIRE_NET_NAMESPACE();
  struct Case {
    std::size_t half;
    bool end_before_drop;
  };
  const Case cases[] = {{60, false},   {2000, false}, {9000, false}, {20000, false},
                        {2000, true},  {20000, true}};
  Socket listener = testing::raw_listener(0);
  ASSERT_TRUE(listener.valid());
  const std::uint16_t port = testing::port_of(listener);
  ASSERT_NE(port, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.half) + (c.end_before_drop ? " end, then drop" : " drop, then end"));
    testing::RawPeer theirs;
    ASSERT_TRUE(theirs.connect_to(port));
    Socket ours = testing::accept_one(listener);
    ASSERT_TRUE(ours.valid());
    const std::string head = "before\n";
    const std::string first(c.half, 'x');
    const std::string rest(c.half, 'y');
    auto finish_peer = [&] {
      EXPECT_TRUE(theirs.send_all(rest));
      ::shutdown(theirs.socket().fd(), SHUT_WR);
      EXPECT_TRUE(testing::wait_until([&] { return tcp_state(ours.fd()) == TCP_CLOSE_WAIT; }));
    };

    LineChannel channel;
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> dropped{false};
    std::vector<std::string> lines;
    LineRead last = LineRead::kLine;
    std::thread reader_thread([&] {
      bool finished = c.end_before_drop;
      const ReceiveHooks hooks{
          [&] {  // the reader holds the first half when the drop comes
            if (taken == head.size() + first.size()) dropped.wait(false);
          },
          [&](ssize_t got) {
            if (got > 0) taken += static_cast<std::size_t>(got);
            if (got == 0 && !finished) {  // the receive the drop ended
              finished = true;
              finish_peer();
            }
          }};
      receive_hooks = &hooks;
      LineReader reader(ours.fd(), &channel.stream_end());
      LineText line;
      while ((last = reader.next(line)) == LineRead::kLine) lines.emplace_back(line);
      receive_hooks = nullptr;
    });
    EXPECT_TRUE(theirs.send_all(head + first));
    EXPECT_TRUE(testing::wait_until([&] { return taken == head.size() + first.size(); }));
    if (c.end_before_drop) finish_peer();
    EXPECT_EQ(unread_bytes(ours.fd()), c.end_before_drop ? static_cast<int>(rest.size()) : 0);
    end_net_connection(channel, ours, /*cut=*/true);  // the drop
    dropped = true;
    dropped.notify_one();
    reader_thread.join();

    // Lengths, so that a line that was never sent shows as two halves.
    std::vector<std::size_t> lengths;
    for (const std::string& line : lines) lengths.push_back(line.size());
    if (c.end_before_drop) {
      EXPECT_EQ(lengths, (std::vector<std::size_t>{head.size() - 1, 2 * c.half}));
      EXPECT_TRUE(lines.size() == 2 && lines[1] == first + rest);
      EXPECT_EQ(last, LineRead::kEnd);
    } else {
      EXPECT_EQ(lengths, (std::vector<std::size_t>{head.size() - 1}));
      EXPECT_EQ(last, LineRead::kError);
    }
  }
}

}  // namespace
}  // namespace kest::net
