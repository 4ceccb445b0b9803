// The compile-and-run driver: the last step of the compile path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compiler/mir.hpp"
#include "runtime/run_outcome.hpp"
#include "syntax/ast.hpp"

namespace kest {

// Sets up the code generator, builds the one interpreter that compiled code
// uses for builtins, registers `items` in it and installs it in the
// process-wide slot, compiles the program and calls its entry. A failed
// registration is a program error carrying the message; everything else
// ends in success (the entry's result is not looked at). Called at most once
// per process, on the script thread.
RunOutcome run_jit(MirProgram program, std::vector<Item> items,
                   std::optional<std::string> base_dir);
// The same for a program still to lower (see lower_program), lowered on
// another thread while the interpreter registers `items`.
RunOutcome lower_and_run_jit(std::vector<Item> items, const std::optional<std::string>& entry,
                             std::optional<std::string> base_dir);

}  // namespace kest
