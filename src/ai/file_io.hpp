// Whole-file reads and writes for the model files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kest::ai {

// The bytes of a regular file of at most 1 GiB, or nothing when it cannot
// be read (a device or pipe is never read).
std::optional<std::string> read_whole_file(const std::string& path);

// Creates or replaces the file with the bytes; false when that fails (a pipe
// without a reader fails at once).
bool write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace kest::ai
