// The interpreter path: runs a script on the tree-walking interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kest {

// None on success, otherwise the report text to print.
std::optional<std::string> run_embedded_script(std::string_view script,
                                               const std::optional<std::string>& base_dir);

}  // namespace kest
