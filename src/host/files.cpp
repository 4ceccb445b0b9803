#include "host/files.hpp"
#include "host/read_failure.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace kest {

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
