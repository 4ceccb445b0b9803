// Clock, standard output and error texts of the operating system, as the
// whole run-time uses them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/files.hpp"

namespace kest {

// Seconds since the Unix epoch (whole seconds + nanoseconds / 1e9); 0 before it.
double unix_time_seconds();

// The platform's description of an I/O failure: "<system text> (os error N)".
std::string os_error_text(int error_number);

// Writes all of `text` to standard output. False when it could not (errno
// tells why); what a failure means is the caller's to decide.
bool write_stdout(std::string_view text) noexcept;

}  // namespace kest
