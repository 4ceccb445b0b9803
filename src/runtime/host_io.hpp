// Clock, standard output and error texts of the operating system, as the
// whole run-time uses them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kest {

// Seconds since the Unix epoch (whole seconds + nanoseconds / 1e9); 0 before it.
double unix_time_seconds();

// The platform's description of an I/O failure: "<system text> (os error N)".
std::string os_error_text(int error_number);

// Reads the whole regular file at `path`, at most `max_bytes` of it, without
// ever blocking on a pipe or reading an endless device. 0, or the errno of
// the failure: EISDIR for a directory, EINVAL for any other file that is not
// a regular file, EFBIG past `max_bytes`.
int read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes);

// Largest file that the run-time reads whole (modules, read_file, file_hash).
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{1} << 30;

// Writes all of `text` to standard output. False when it could not (errno
// tells why); what a failure means is the caller's to decide.
bool write_stdout(std::string_view text) noexcept;

}  // namespace kest
