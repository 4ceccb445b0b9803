// The wrapper through which every call by name passes.
#include "runtime/interpreter.hpp"

namespace kest {

CallResult timed_call(Interpreter& interp, std::string_view name, ValueList args) {
  return interp.call_by_name(name, std::move(args));
}

}  // namespace kest
