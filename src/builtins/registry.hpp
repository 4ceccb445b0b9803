// The builtin library: the name table's ids, each family's builtins gathered
// into one table indexed by id, and the interface the interpreter core calls.
#pragma once

#include <string_view>
#include <vector>

#include "builtins/names.hpp"
#include "runtime/builtin_library.hpp"
#include "runtime/interpreter.hpp"

namespace kest::builtins {

// The library that program entries hand to every Interpreter they make.
const BuiltinLibrary& library();

// Runs builtin `id` as if called by `name` (the bridge of compiled code,
// which resolved the name when compiling). "not available yet" for a builtin
// that no family defines.
CallResult call_builtin(Interpreter& in, BuiltinId id, std::uint8_t extra, std::string_view name,
                        ValueList& args);

// Builtins that more than one family defines (a mistake: only one would run).
std::vector<BuiltinId> builtins_defined_twice();

}  // namespace kest::builtins
