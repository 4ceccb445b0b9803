// The kest executable: runs the main script built into it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "front/entry.hpp"

namespace kest {
extern const unsigned char kEmbeddedScript[];
extern const std::size_t kEmbeddedScriptSize;
}  // namespace kest

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string_view script(reinterpret_cast<const char*>(kest::kEmbeddedScript),
                          kest::kEmbeddedScriptSize);
  return kest::program_main(script, std::move(args));
}
