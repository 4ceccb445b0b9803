// The command line of the script drivers: `TOOL PATH [ARGS...]` gives the
// text of the file PATH and the arguments the script sees (the driver's own
// path followed by ARGS).
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kest::driver {

struct ScriptFile {
  std::string text;
  std::vector<std::string> args;
};

// Prints the usage or the read failure and gives nothing when the command
// line names no readable file.
inline std::optional<ScriptFile> read_script_file(const char* tool, int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH [ARGS...]\n", tool);
    return std::nullopt;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read '%s'\n", tool, argv[1]);
    return std::nullopt;
  }
  ScriptFile file;
  file.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  file.args.emplace_back(argv[0]);
  for (int i = 2; i < argc; ++i) file.args.emplace_back(argv[i]);
  return file;
}

}  // namespace kest::driver
