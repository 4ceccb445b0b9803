// A pipe whose write end is opened and closed again and again while it
// lives, so that a reader that blocks on the pipe is let go (it then reads
// an empty file) instead of hanging the test: a loader that waits on a pipe
// shows as a wrong answer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kest::test_support {

class PipeWriterNudge {
 public:
  explicit PipeWriterNudge(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~PipeWriterNudge() {
    stop_ = true;
    thread_.join();
  }
  PipeWriterNudge(const PipeWriterNudge&) = delete;
  PipeWriterNudge& operator=(const PipeWriterNudge&) = delete;

 private:
  void run() {
    while (!stop_) {
      int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace kest::test_support
