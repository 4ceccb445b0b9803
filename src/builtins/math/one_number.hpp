// The builtins that read one number and can neither fail nor have an effect
// on a number argument (sqrt, floor, sin, ...): their plain functions, so
// that the interpreter may call them without building an argument list.
#pragma once

#include "builtins/names.hpp"
#include "runtime/builtin_library.hpp"

namespace kest::builtins {

struct OneNumberBuiltin {
  BuiltinId id;
  NumberFn fn;
};

// The function of `id` when it is such a builtin (one row of a fixed
// table, so the pointer stays valid), else null.
const NumberFn* one_number_function(BuiltinId id) noexcept;

}  // namespace kest::builtins
