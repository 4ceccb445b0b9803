// Whole-file reads that never block on a pipe nor read an endless device,
// shared by the run-time and the engines that load files.
#pragma once

#include <cstddef>
#include <string>

namespace kest {

// Reads the whole regular file at `path`, at most `max_bytes` of it, without
// ever blocking on a pipe or reading an endless device. 0, or the errno of
// the failure: EISDIR for a directory, EINVAL for any other file that is not
// a regular file, EFBIG past `max_bytes`.
int read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes);

// The text of a read_regular_file failure for a one-line message: the
// system's text, or "not a regular file" for a device or pipe.
std::string read_failure_text(int error_number);

// Largest file that the run-time reads whole (modules, read_file, file_hash).
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{1} << 30;

}  // namespace kest
