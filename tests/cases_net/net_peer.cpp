// net-peer CASES_FILE CASE_NAME
//
// The far side of a network golden case: runs the commands of the case's
// "--- peer" section, one per line, beside the script under test. Every
// wait is bounded, so a script that never answers fails the case instead of
// hanging it. Exit status 0 when every command succeeded.
//
// Commands (N names a peer; TEXT reads \r \n \\ and \xHH escapes):
//   connect N [PORT]          TCP to 127.0.0.1:PORT (7777), retried until it listens
//   connect-many FIRST LAST   peers FIRST..LAST to 127.0.0.1:7777, in order
//   send N TEXT               the bytes of TEXT, nothing added
//   send-lines N PREFIX COUNT PREFIX1 .. PREFIXCOUNT, each with a line feed
//   send-long-lines N COUNT BYTES  COUNT lines of BYTES bytes each: 1xxx.., 2xxx.., ...
//   send-fill N COUNT         COUNT bytes "x" and no line feed; a disconnect on the way is fine
//   expect N TEXT             the next line from N (line feed removed) is TEXT
//   expect-long-lines N COUNT BYTES  the next COUNT lines from N are those send-long-lines
//                             makes, each answered with "got I" once it has arrived
//   expect-closed N           N reaches the end of its stream (data before it is skipped)
//   expect-reset N            N is reset by the other side (data before it is skipped)
//   cut-lines ROUNDS BYTES    ROUNDS times: a fresh peer waits for the host to send it
//                             something, sends 3 lines of BYTES bytes ("R.I xxx..") and
//                             7/8 of a fourth, and once the host has them all, resets;
//                             then one more sends "end" and closes
//   clean-ends ROUNDS         ROUNDS times: a fresh peer (accepted once `listen` has run,
//                             else connected) waits for the far side to send it something,
//                             sends "R.tail" without a line feed, ends its stream and
//                             closes unread bytes and all, so a reset follows its end
//   kest FILE TEXT            runs the case's script FILE with the driver under test
//                             (KEST_PEER_DRIVER) and expects TEXT on its standard output
//   shut-write N              ends what N sends (end of stream), N still reads
//   close N                   closes N
//   reset N                   closes N with a reset
//   listen PORT / accept N    a TCP server on 127.0.0.1; accept names the next peer N
//   udp-bind PORT             a UDP socket on 0.0.0.0:PORT, bound at once
//   udp-expect TEXT           the next datagram on that socket is TEXT
//   udp-send PORT TEXT        one datagram to 127.0.0.1:PORT
//   resolv-conf TEXT          TEXT becomes /etc/resolv.conf, which the namespace wrapper
//                             made private to the case (refused when it is not)
//   dns ANSWERS               a name server on 127.0.0.1:53 from now on answers every query
//                             with ANSWERS: address (127.0.0.1), silence, garbage,
//                             servfail or refused; its count of queries starts again
//   dns-queries COUNT         the name server has had COUNT queries since
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_name_server.hpp"

namespace {

using kest::net::testing::Answers;
using kest::net::testing::TestNameServer;

// Generous: a wait may span most of a script that builds and sends hundreds
// of MiB, which a busy machine makes several times slower. One wait is as
// long as the golden runner gives the whole case, so a script that never
// answers is stopped by the runner first. The build sets the factor
// (KEST_TEST_TIME_FACTOR), as for the runner.
#ifndef KEST_TEST_TIME_FACTOR
#define KEST_TEST_TIME_FACTOR 1
#endif
constexpr int kWaitMs = 90000 * KEST_TEST_TIME_FACTOR;
constexpr int kDatagramWaitMs = 30000 * KEST_TEST_TIME_FACTOR;  // announcements come once a second

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Peer {
  Fd fd;
  std::string pending;  // bytes read past the last line handed out
};

struct Failure {
  std::string what;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'r') {
      out += '\r';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Waits until fd is readable; false after the bounded wait.
bool wait_readable(int fd, int wait_ms = kWaitMs) {
  pollfd p{fd, POLLIN, 0};
  int r = 0;
  do r = ::poll(&p, 1, wait_ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

void send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure{std::string("send failed: ") + std::strerror(errno)};
    done += static_cast<size_t>(n);
  }
}

// With `receive_buffer`, the socket takes at most about that many bytes
// that it has not read, so a far side that sends soon waits for it.
Fd connect_retrying(int port, int receive_buffer = 0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (;;) {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    if (receive_buffer > 0) {
      ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in addr = loopback(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (errno != ECONNREFUSED || std::chrono::steady_clock::now() > deadline) {
      throw Failure{"connect to port " + std::to_string(port) + ": " + std::strerror(errno)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The lines of the section SECTION of the named case.
std::vector<std::string> load_section(const std::string& path, const std::string& name,
                                      const std::string& section) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  bool in_case = false, in_section = false;
  auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
  };
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      in_case = trimmed(line.substr(4)) == name;
      in_section = false;
    } else if (in_case && line.rfind("--- ", 0) == 0) {
      in_section = trimmed(line.substr(4)) == section;
    } else if (in_section) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Runs the driver on `script` and returns its standard output; the run is
// killed after the bounded wait.
std::string run_driver(const std::string& driver, const std::string& script) {
  int out[2];
  if (::pipe(out) != 0) throw Failure{"pipe failed"};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(driver.c_str(), driver.c_str(), script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  Fd reading(out[0]);
  if (child < 0) throw Failure{"fork failed"};
  std::string output;
  char buf[4096];
  while (wait_readable(reading.get())) {
    ssize_t n = ::read(reading.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      throw Failure{"script still running: " + output};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Failure{"script failed: " + output};
  return output;
}

class Session {
 public:
  Session(std::string cases, std::string name) : cases_(std::move(cases)), name_(std::move(name)) {}

  void run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty()) return;
    std::string rest;
    auto read_rest = [&] {
      std::getline(words, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      return unescape(rest);
    };
    int n = 0;
    if (command == "connect") {
      int port = 7777;
      words >> n >> port;
      peers_[n].fd = connect_retrying(port);
    } else if (command == "connect-many") {
      int last = 0;
      words >> n >> last;
      for (int i = n; i <= last; ++i) peers_[i].fd = connect_retrying(7777);
    } else if (command == "send") {
      words >> n;
      send_all(peer(n).fd.get(), read_rest());
    } else if (command == "send-lines") {
      std::string prefix;
      int count = 0;
      words >> n >> prefix >> count;
      std::string bytes;
      for (int i = 1; i <= count; ++i) bytes += prefix + std::to_string(i) + "\n";
      send_all(peer(n).fd.get(), bytes);
    } else if (command == "send-long-lines") {
      int count = 0;
      size_t bytes = 0;
      words >> n >> count >> bytes;
      std::string line;  // one buffer for all lines: no fresh pages per line
      for (int i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        line.assign(std::max(bytes, number.size()), 'x');
        line.replace(0, number.size(), number);
        line += '\n';
        send_all(peer(n).fd.get(), line);
      }
    } else if (command == "expect-long-lines") {
      int count = 0;
      size_t bytes = 0;
      words >> n >> count >> bytes;
      std::string got;
      for (int i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        if (!read_line(peer(n), got)) throw Failure{"no line " + number};
        if (got.size() != std::max(bytes, number.size()) || got.rfind(number, 0) != 0 ||
            got.find_first_not_of('x', number.size()) != std::string::npos) {
          throw Failure{"line " + number + " is '" + got.substr(0, 20) + "...'"};
        }
        send_all(peer(n).fd.get(), "got " + number + "\n");
      }
    } else if (command == "send-fill") {
      size_t count = 0;
      words >> n >> count;
      std::string bytes(count, 'x');
      try {
        send_all(peer(n).fd.get(), bytes);
      } catch (const Failure&) {
        // The far side may close while the bytes are still going out.
      }
    } else if (command == "cut-lines") {
      int rounds = 0;
      size_t bytes = 0;
      words >> rounds >> bytes;
      cut_lines(rounds, bytes);
    } else if (command == "clean-ends") {
      int rounds = 0;
      words >> rounds;
      clean_ends(rounds);
    } else if (command == "kest") {
      std::string file;
      words >> file;
      run_script(file, read_rest());
    } else if (command == "expect") {
      words >> n;
      std::string want = read_rest();
      std::string got;
      if (!read_line(peer(n), got)) throw Failure{"peer " + std::to_string(n) + ": no line"};
      if (got != want) throw Failure{"peer " + std::to_string(n) + ": got '" + got + "'"};
    } else if (command == "expect-closed") {
      words >> n;
      expect_closed(peer(n));
    } else if (command == "expect-reset") {
      words >> n;
      expect_reset(peer(n));
    } else if (command == "shut-write") {
      words >> n;
      ::shutdown(peer(n).fd.get(), SHUT_WR);
    } else if (command == "close") {
      words >> n;
      peer(n).fd.reset();
    } else if (command == "reset") {
      words >> n;
      reset(peer(n).fd);
    } else if (command == "listen") {
      int port = 0;
      words >> port;
      listener_ = Fd(::socket(AF_INET, SOCK_STREAM, 0));
      int yes = 1;
      ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      sockaddr_in addr = loopback(port);
      if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::listen(listener_.get(), 16) != 0) {
        throw Failure{std::string("listen: ") + std::strerror(errno)};
      }
    } else if (command == "accept") {
      words >> n;
      if (!wait_readable(listener_.get())) throw Failure{"nobody connected"};
      peers_[n].fd = Fd(::accept(listener_.get(), nullptr, nullptr));
    } else if (command == "udp-bind") {
      int port = 0;
      words >> port;
      udp_ = Fd(::socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in addr = loopback(port);
      addr.sin_addr.s_addr = htonl(INADDR_ANY);
      if (::bind(udp_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw Failure{std::string("udp bind: ") + std::strerror(errno)};
      }
    } else if (command == "udp-expect") {
      std::string want = read_rest();
      if (!wait_readable(udp_.get(), kDatagramWaitMs)) throw Failure{"no datagram"};
      char buf[2048];
      ssize_t got = ::recv(udp_.get(), buf, sizeof buf, 0);
      std::string text(buf, got > 0 ? static_cast<size_t>(got) : 0);
      if (text != want) throw Failure{"datagram '" + text + "'"};
    } else if (command == "udp-send") {
      int port = 0;
      words >> port;
      std::string text = read_rest();
      Fd fd(::socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in addr = loopback(port);
      ::sendto(fd.get(), text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&addr),
               sizeof addr);
    } else if (command == "resolv-conf") {
      if (std::getenv("KEST_NET_PRIVATE_RESOLV") == nullptr) {
        throw Failure{"/etc/resolv.conf is not private to the case"};
      }
      std::ofstream("/etc/resolv.conf", std::ios::binary | std::ios::trunc) << read_rest();
    } else if (command == "dns") {
      std::string name;
      words >> name;
      const std::map<std::string, Answers> kinds = {{"address", Answers::Address},
                                                    {"silence", Answers::Silence},
                                                    {"garbage", Answers::Garbage},
                                                    {"servfail", Answers::ServerFailure},
                                                    {"refused", Answers::Refusal}};
      auto kind = kinds.find(name);
      if (kind == kinds.end()) throw Failure{"no such answers"};
      if (!name_server_) name_server_ = std::make_unique<TestNameServer>(kind->second);
      if (!name_server_->valid()) throw Failure{"port 53 cannot be bound"};
      name_server_->answer(kind->second);
      name_server_->forget_queries();
    } else if (command == "dns-queries") {
      int count = 0;
      words >> count;
      if (!name_server_) throw Failure{"no name server"};
      const int got = name_server_->queries();
      if (got != count) throw Failure{std::to_string(got) + " queries"};
    } else {
      throw Failure{"unknown command"};
    }
  }

 private:
  Peer& peer(int n) {
    auto it = peers_.find(n);
    if (it == peers_.end() || it->second.fd.get() < 0) {
      throw Failure{"no open peer " + std::to_string(n)};
    }
    return it->second;
  }

  // False at the end of the stream or after the bounded wait.
  static bool read_line(Peer& p, std::string& line) {
    size_t searched = 0;  // bytes known to hold no line feed: long lines are scanned once
    for (;;) {
      size_t end = p.pending.find('\n', searched);
      if (end != std::string::npos) {
        line = p.pending.substr(0, end);
        p.pending.erase(0, end + 1);
        return true;
      }
      searched = p.pending.size();
      if (!wait_readable(p.fd.get())) return false;
      char buf[65536];
      ssize_t n = ::recv(p.fd.get(), buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p.pending.append(buf, static_cast<size_t>(n));
    }
  }

  static void expect_closed(Peer& p) {
    char buf[4096];
    for (;;) {
      if (!wait_readable(p.fd.get())) throw Failure{"still open"};
      ssize_t n = ::recv(p.fd.get(), buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // end of stream, or reset by the other side
    }
  }

  static void expect_reset(Peer& p) {
    static char buf[65536];
    for (;;) {
      if (!wait_readable(p.fd.get())) throw Failure{"still open"};
      ssize_t n = ::recv(p.fd.get(), buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ECONNRESET) return;
      if (n == 0) throw Failure{"end of stream, not a reset"};
      if (n < 0) throw Failure{std::string("receive: ") + std::strerror(errno)};
    }
  }

  static void reset(Fd& fd) {
    linger abort{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd.reset();
  }

  // Waits until the far side has taken every byte sent, so a reset loses
  // none of them.
  static void wait_taken(int fd) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int left = 0;
    while (::ioctl(fd, SIOCOUTQ, &left) == 0 && left > 0) {
      if (std::chrono::steady_clock::now() > deadline) throw Failure{"bytes not taken"};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static void cut_lines(int rounds, size_t bytes) {
    std::string line;
    for (int round = 1; round <= rounds; ++round) {
      // The host soon waits for this peer to read, as one that stopped.
      Fd fd = connect_retrying(7777, 4096);
      if (!wait_readable(fd.get())) throw Failure{"the host sent nothing"};
      for (int i = 1; i <= 4; ++i) {
        const std::string head = std::to_string(round) + "." + std::to_string(i) + " ";
        line.assign(std::max(bytes, head.size()), 'x');
        line.replace(0, head.size(), head);
        line += '\n';
        if (i == 4) line.resize(bytes - bytes / 8);
        send_all(fd.get(), line);
      }
      wait_taken(fd.get());
      reset(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fd fd = connect_retrying(7777);
    send_all(fd.get(), "end\n");
  }

  void clean_ends(int rounds) const {
    for (int round = 1; round <= rounds; ++round) {
      Fd fd;
      if (listener_.get() >= 0) {
        if (!wait_readable(listener_.get())) throw Failure{"nobody connected"};
        fd = Fd(::accept(listener_.get(), nullptr, nullptr));
      } else {
        fd = connect_retrying(7777);
      }
      if (!wait_readable(fd.get())) throw Failure{"the far side sent nothing"};
      send_all(fd.get(), std::to_string(round) + ".tail");
      ::shutdown(fd.get(), SHUT_WR);
      fd.reset();  // what is unread makes this a reset, after the end of stream
    }
  }

  void run_script(const std::string& file, const std::string& want) const {
    const char* driver = std::getenv("KEST_PEER_DRIVER");
    if (driver == nullptr) throw Failure{"KEST_PEER_DRIVER is not set"};
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/net-peer-XXXXXX.kest";
    Fd fd(::mkstemps(path.data(), 5));
    if (fd.get() < 0) throw Failure{"no temporary file"};
    std::string text;
    for (const std::string& line : load_section(cases_, name_, file)) text += line + "\n";
    bool written = ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    fd.reset();
    std::string output;
    try {
      if (!written) throw Failure{"cannot write " + path};
      output = run_driver(driver, path);
    } catch (const Failure&) {
      ::unlink(path.c_str());
      throw;
    }
    ::unlink(path.c_str());
    if (output != want + "\n") throw Failure{file + " wrote '" + output + "'"};
  }

  std::string cases_, name_;
  std::map<int, Peer> peers_;
  Fd listener_;
  Fd udp_;
  std::unique_ptr<TestNameServer> name_server_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: net-peer CASES_FILE CASE_NAME\n";
    return 2;
  }
  Session session(argv[1], argv[2]);
  for (const std::string& line : load_section(argv[1], argv[2], "peer")) {
    try {
      session.run(line);
    } catch (const Failure& failure) {
      std::cerr << "peer: '" << line << "': " << failure.what << "\n";
      return 1;
    }
  }
  return 0;
}
