// Whole-file reads that never block on a pipe nor read an endless device,
// and writes that never wait for a pipe's reader, shared by the run-time and
// the engines that load and save files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kest {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; 0, or the errno of the close's own failure.
  int close();

 private:
  int fd_ = -1;
};

// Reads the whole regular file at `path`, at most `max_bytes` of it, without
// ever blocking on a pipe or reading an endless device. 0, or the errno of
// the failure: EISDIR for a directory, EINVAL for any other file that is not
// a regular file, EFBIG past `max_bytes`.
int read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes);

// The text of a read_regular_file failure for a one-line message: the
// system's text, or "not a regular file" for a device or pipe.
std::string read_failure_text(int error_number);

// Opens `path` for writing (O_WRONLY and `flags`, such as O_CREAT | O_TRUNC)
// without ever waiting for a reader: a FIFO that no process has open for
// reading fails at once with EPIPE. The descriptor is handed back blocking,
// so a slow reader still gets every byte. 0, or the errno of the failure.
int open_for_writing(const std::string& path, int flags, mode_t mode, UniqueFd& out);

// Writes all of `bytes` to `fd`. A reader that goes away gives EPIPE, never
// the signal that would end the process. 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// Creates or truncates the file at `path` (new files get `mode` before the
// umask) and writes `bytes` through open_for_writing. 0, or the errno.
int write_whole_file(const std::string& path, std::string_view bytes, mode_t mode = 0666);

// The text of a write failure for a one-line message: "pipe has no reader"
// for EPIPE, else "<system text> (os error N)".
std::string write_failure_os_text(int error_number);

// Largest file that the run-time reads whole (modules, read_file, file_hash).
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{1} << 30;

}  // namespace kest
