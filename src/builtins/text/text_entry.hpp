// The text builtins that compiled code may call with a text and plain
// numbers, skipping the argument list (BuiltinLibrary::text_numbers_entry).
#pragma once

#include "builtins/names.hpp"
#include "runtime/builtin_library.hpp"

namespace kest::builtins {

// The entry of `id` when it has one, else null.
TextNumbersFn text_numbers_entry(BuiltinId id) noexcept;

}  // namespace kest::builtins
