// What a builtin family file sees. Each family defines its builtins and lists
// them in one table; the registry gathers every family's table once (see
// families.inc). A builtin follows the shared conventions: arguments by
// position, defaults for missing ones, extras ignored, failures as an Error
// flow with an English message. State kept between calls is the family's
// own Service (runtime/services.hpp), reached through `in.services`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "builtins/names.hpp"
#include "runtime/interpreter.hpp"

namespace kest::builtins {

// `name` is the name as called; `extra` is the shape or channel that the
// matched name carries (0 for most builtins).
using BuiltinFn = CallResult (*)(Interpreter& in, std::string_view name, ValueList& args,
                                 std::uint8_t extra);

struct BuiltinEntry {
  BuiltinId id;
  BuiltinFn fn;
};

// One table per family (a builtin in no table is "not available yet").
#define KEST_FAMILY(family) std::span<const BuiltinEntry> family##_builtins();
#include "builtins/families.inc"
#undef KEST_FAMILY

}  // namespace kest::builtins
