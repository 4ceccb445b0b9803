// The 3-D pushes that compiled code may call with plain numbers, skipping
// the argument list (BuiltinLibrary::numbers_entry).
#pragma once

#include "builtins/names.hpp"
#include "runtime/builtin_library.hpp"

namespace kest::builtins {

// The entry of `id` when it has one, else null.
NumbersFn draw3d_numbers_entry(BuiltinId id) noexcept;

}  // namespace kest::builtins
