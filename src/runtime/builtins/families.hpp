// The builtin families, one file each. Every arm takes the interpreter, the
// name as called and the argument list, and follows the shared conventions:
// arguments by position, defaults for missing ones, extras ignored.
#pragma once

#include <string_view>

#include "runtime/interpreter.hpp"

namespace kest::builtins {

// Output and core: println/print, print_color, ok, err, Flow::parallel.
CallResult println(Interpreter& in, ValueList& args);
CallResult print_color(Interpreter& in, ValueList& args);
CallResult ok(Interpreter& in, ValueList& args);
CallResult err(Interpreter& in, ValueList& args);
CallResult flow_parallel(Interpreter& in, ValueList& args);

}  // namespace kest::builtins
