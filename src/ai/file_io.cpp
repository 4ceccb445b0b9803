#include "ai/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.hpp"

namespace kest::ai {
namespace {

// Closes the descriptor when the scope ends.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  std::string data;
  if (read_regular_file(path, data, kMaxWholeFileBytes) != 0) return std::nullopt;
  return data;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (f.fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  int fd = f.fd;
  f.fd = -1;
  return ::close(fd) == 0;
}

}  // namespace kest::ai
