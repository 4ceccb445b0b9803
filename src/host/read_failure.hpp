// The text of a read_regular_file failure (host/files.hpp) in the form of
// the loaders whose messages carry the error number.
#pragma once

#include <string>

namespace kest {

// "<system text> (os error N)"; a device or pipe gives "not a regular file".
std::string read_failure_os_text(int error_number);

}  // namespace kest
