// Lowering of a whole flattened program to MIR on the compile path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compiler/mir.hpp"
#include "syntax/ast.hpp"

namespace kest {

// Lowers every function item in item order, each followed by the closures
// lifted from it, then "__main__" built from the entry binding (and any
// binding named "__main__"; every binding when there is no entry) followed by
// its closures. Top-level bindings other than the entry are globals, read by
// name at run time. `items` is the flattened list after duplicate removal.
// Large programs are lowered on up to `threads` threads (0: one per
// processor); the MIR is the same whatever their number.
MirProgram lower_program(const std::vector<Item>& items, const std::optional<std::string>& entry,
                         unsigned threads = 0);

}  // namespace kest
