#include "host/files.hpp"
#include "host/read_failure.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace kest {
namespace {

// Blocks SIGPIPE on this thread while it writes, so that a pipe whose reader
// goes away fails the write with EPIPE instead of ending the process. A
// SIGPIPE that the write raised is taken back before the old mask returns.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    was_pending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
  }
  ~SigpipeHold() {
    if (blocked_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

  // Takes back the SIGPIPE of a failed write (none when it was ignored).
  void discard_raised() {
    if (!blocked_ || was_pending_) return;
    timespec zero{};
    while (::sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
    }
  }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool was_pending_ = false;
  bool blocked_ = false;
};

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

int open_for_writing(const std::string& path, int flags, mode_t mode, UniqueFd& out) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  // Non-blocking, so that a FIFO without a reader fails at once (ENXIO)
  // instead of waiting for one.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags, mode));
  if (!fd.ok()) {
    int error = errno;
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return EPIPE;
    return error;
  }
  int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return errno;
  out = std::move(fd);
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  SigpipeHold hold;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      int error = errno;
      if (error == EINTR) continue;
      if (error == EPIPE) hold.discard_raised();
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int write_whole_file(const std::string& path, std::string_view bytes, mode_t mode) {
  UniqueFd fd;
  if (int e = open_for_writing(path, O_CREAT | O_TRUNC, mode, fd)) return e;
  if (int e = write_all(fd.get(), bytes)) return e;
  return fd.close();
}

std::string write_failure_os_text(int error_number) {
  if (error_number == EPIPE) return "pipe has no reader";
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

int read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes) {
  if (path.find('\0') != std::string::npos) return ENOENT;
  // Devices and pipes are refused before they are opened: opening some of
  // them has effects of its own.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return errno;
  if (S_ISDIR(before.st_mode)) return EISDIR;
  if (!S_ISREG(before.st_mode)) return EINVAL;
  // Non-blocking, so that opening a pipe without a writer does not wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return EFBIG;
  out.reserve(out.size() + static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A file that grows while being read still stops at the limit.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return EFBIG;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string read_failure_text(int error_number) {
  return error_number == EINVAL ? "not a regular file" : std::strerror(error_number);
}

std::string read_failure_os_text(int error_number) {
  if (error_number == EINVAL) return "not a regular file";
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

}  // namespace kest
