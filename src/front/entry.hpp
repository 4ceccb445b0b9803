// The program entry: runs one script text the way the kest executable does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest {

// Guesses the language, parses, chooses the path, runs the script and reports.
// `args` are the process arguments the script sees (program path first).
// Returns the exit status (0 or 1).
int program_main(std::string_view script, std::vector<std::string> args);

}  // namespace kest
