/*
 * Adapts the host file calls: a read gives the bytes or nothing, and a write gives true only on
 * success.
 */
#include "ai/file_io.hpp"

#include "host/files.hpp"

namespace kest::ai {

std::optional<std::string> read_whole_file(const std::string& path) {
  std::string data;
  if (read_regular_file(path, data, kMaxWholeFileBytes) != 0) return std::nullopt;
  return data;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
  return kest::write_whole_file(path, bytes) == 0;
}

}  // namespace kest::ai
