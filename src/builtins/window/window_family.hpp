// The window family's own parts shared between its files.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/interpreter.hpp"

namespace kest::builtins {

// `present`: the end of a frame (see present.cpp).
CallResult present_builtin(Interpreter& in, std::string_view name, ValueList& args,
                           std::uint8_t extra);

}  // namespace kest::builtins
