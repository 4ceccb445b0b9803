// A UDP name server on 127.0.0.1:53 for lookup tests inside the private
// namespace: answers every query as told (an address, silence, garbage, a
// server failure or a refusal) and counts the queries it gets. Used by the
// unit tests and by the network cases' peer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kest::net::testing {

enum class Answers { Address, Silence, Garbage, ServerFailure, Refusal };

class TestNameServer {
 public:
  explicit TestNameServer(Answers answers) : answers_(answers) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~TestNameServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  TestNameServer(const TestNameServer&) = delete;
  TestNameServer& operator=(const TestNameServer&) = delete;

  bool valid() const { return fd_ >= 0; }
  void answer(Answers answers) { answers_ = answers; }
  // The queries received so far, once no more have come for 100 ms (a
  // lookup that has ended sent its last one before).
  int queries() {
    int seen = -1;
    while (seen != queries_) {
      seen = queries_;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return seen;
  }
  void forget_queries() { queries_ = 0; }

 private:
  void serve() {
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 20) > 0) answer_one();
    }
  }

  void answer_one() {
    unsigned char query[512];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(fd_, query, sizeof query, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 17) return;  // a header and the smallest question
    ++queries_;
    std::vector<unsigned char> reply(query, query + got);
    reply[2] = 0x81;  // an answer, recursion desired
    reply[3] = 0x80;  // recursion available, no error
    switch (answers_.load()) {
      case Answers::Silence:
        return;
      case Answers::Garbage:  // its own id, then a question that points at itself
        reply.resize(12);
        reply.insert(reply.end(), {0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01});
        break;
      case Answers::ServerFailure:
        reply[3] |= 2;
        break;
      case Answers::Refusal:
        reply[3] |= 5;
        break;
      case Answers::Address:  // 127.0.0.1 for an address question, nothing for others
        if (reply[got - 3] == 1 && reply[got - 4] == 0) {
          reply[7] = 1;
          reply.insert(reply.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1});
        }
        break;
    }
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }

  int fd_ = -1;
  std::atomic<Answers> answers_;
  std::atomic<int> queries_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kest::net::testing
