// Builtin names that compiled code calls as runtime functions directly,
// without the interpreter's call dispatcher.
#pragma once

#include <cstdint>
#include <string_view>

namespace kest::jit {

enum class DirectBuiltin : std::uint8_t {
  Print,  // each argument's display form, then a newline
  Sin,
  Cos,
  Abs,
  Sqrt,
  Ceil,
  Floor,
  Round,
  Length,  // characters of a text, elements of a list
  ListNew,
  ListPush,
  ListGet,
  Clock,  // seconds since the interpreter was made
};

struct DirectBuiltinRow {
  std::string_view name;
  DirectBuiltin builtin;
  std::uint8_t min_args;  // fewer arguments take the generic builtin call
};

// The row of that name (compared byte for byte) that `arg_count` arguments
// satisfy, or null.
const DirectBuiltinRow* find_direct_builtin(std::string_view name, std::size_t arg_count);

}  // namespace kest::jit
