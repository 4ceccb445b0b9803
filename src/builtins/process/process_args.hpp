// The process arguments that scripts see (program path first). Set once by
// the program entry before any script code runs; read-only afterwards.
#pragma once

#include <string>
#include <vector>

namespace kest {

void set_process_args(std::vector<std::string> args);
const std::vector<std::string>& process_args();

}  // namespace kest
