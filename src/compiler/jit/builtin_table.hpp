// Builtins that compiled code calls as runtime functions directly, without
// the interpreter's call dispatcher. Which names select them is marked in the
// builtin name table (BuiltinMatch::direct).
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/names.hpp"
#include "runtime/jit_abi/number_ops.hpp"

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
  BuiltinId id;
  DirectBuiltin builtin;
  std::uint8_t min_args;  // fewer arguments take the generic builtin call
};

// The direct form of a call that `match` answers with `arg_count` arguments:
// null unless the name is marked direct and the call has enough arguments.
const DirectBuiltinRow* find_direct_builtin(const BuiltinMatch& match, std::size_t arg_count);

// The number operation that computes the builtin from number words, or null
// for a builtin that is not one.
const NumberOp* find_number_builtin(BuiltinId id);

}  // namespace kest::jit
