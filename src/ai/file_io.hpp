// Whole-file reads and writes for the model files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kest::ai {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// Creates or replaces the file with the bytes; false when that fails.
bool write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace kest::ai
