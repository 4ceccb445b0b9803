// Writes never wait for a pipe's reader: a FIFO that nobody reads fails at
// once, one with a reader gets every byte, and a reader that leaves early
// fails the write instead of ending the process with SIGPIPE. Regular files
// and /dev/null are written as always.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>

#include "host/files.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;

// Longest that any step here may wait; passing runs never come near it.
constexpr int kLimitMs = 20000;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kest-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string fifo_in(const TempFolder& dir) {
  std::string path = dir / "p.fifo";
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

// The read end of a FIFO, opened without waiting (so before the writer), and
// read with a bounded wait for every chunk.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  bool ok() const { return fd_.ok(); }

  // Reads until the writer closes, or until `limit` bytes have arrived.
  std::string read_until_end(std::size_t limit = std::string::npos) {
    std::string got;
    char buffer[16384];
    while (got.size() < limit) {
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, kLimitMs) <= 0) break;  // nothing within the limit
      ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void close() { (void)fd_.close(); }

 private:
  UniqueFd fd_;
};

// Runs `write` on its own thread; should it wait for a reader after all, a
// reader is opened for it so that the test fails instead of hanging.
int bounded_write(const std::string& fifo, const std::function<int()>& write) {
  auto result = std::async(std::launch::async, write);
  if (result.wait_for(std::chrono::milliseconds(kLimitMs)) == std::future_status::ready) {
    return result.get();
  }
  UniqueFd release(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ADD_FAILURE() << "the write waited for a reader";
  return result.get();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WriteWithoutWaiting, APipeWithoutAReaderFailsAtOnce) {
  TempFolder dir;
  std::string fifo = fifo_in(dir);
  EXPECT_EQ(bounded_write(fifo, [&] { return write_whole_file(fifo, "x"); }), EPIPE);
  UniqueFd fd;
  EXPECT_EQ(bounded_write(fifo, [&] { return open_for_writing(fifo, O_APPEND, 0, fd); }), EPIPE);
  EXPECT_FALSE(fd.ok());
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as it was
  EXPECT_EQ(write_failure_os_text(EPIPE), "pipe has no reader");
}

TEST(WriteWithoutWaiting, APipeWithAReaderGetsEveryByte) {
  TempFolder dir;
  std::string fifo = fifo_in(dir);
  PipeReader reader(fifo);
  ASSERT_TRUE(reader.ok());
  // Several times what a pipe holds, so the writer must wait for the reader.
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  auto written = std::async(std::launch::async, [&] { return write_whole_file(fifo, bytes); });
  std::string got = reader.read_until_end();
  EXPECT_EQ(written.get(), 0);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST(WriteWithoutWaiting, AReaderThatLeavesEarlyFailsTheWrite) {
  TempFolder dir;
  std::string fifo = fifo_in(dir);
  PipeReader reader(fifo);
  ASSERT_TRUE(reader.ok());
  std::string bytes(1 << 20, 'k');
  auto written = std::async(std::launch::async, [&] { return write_whole_file(fifo, bytes); });
  EXPECT_FALSE(reader.read_until_end(1).empty());
  reader.close();
  EXPECT_EQ(written.get(), EPIPE);  // and this process is still running
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(WriteWithoutWaiting, RegularFilesAndDevNullAreWrittenAsBefore) {
  TempFolder dir;
  std::string file = dir / "f.bin";
  EXPECT_EQ(write_whole_file(file, "first, longer"), 0);
  EXPECT_EQ(write_whole_file(file, "second"), 0);
  EXPECT_EQ(slurp(file), "second");
  UniqueFd fd;
  ASSERT_EQ(open_for_writing(file, O_APPEND, 0, fd), 0);
  EXPECT_EQ(write_all(fd.get(), "+more"), 0);
  EXPECT_EQ(fd.close(), 0);
  EXPECT_EQ(slurp(file), "second+more");
  EXPECT_EQ(write_whole_file("/dev/null", std::string(100000, 'z')), 0);
  EXPECT_EQ(write_whole_file(dir / "no/such/f", "x"), ENOENT);
  EXPECT_EQ(write_failure_os_text(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kest
