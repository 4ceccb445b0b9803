// The builtin match of a call by name: the name selects an arm, the arm runs.
#include <fmt/format.h>

#include "runtime/builtins/builtin_names.hpp"
#include "runtime/builtins/families.hpp"

namespace kest {

std::optional<CallResult> call_builtin(Interpreter& in, std::string_view name, ValueList& args) {
  std::optional<BuiltinMatch> match = match_builtin(name);
  if (!match) return std::nullopt;
  switch (match->arm) {
    case Arm::println: return builtins::println(in, args);
    case Arm::print_color: return builtins::print_color(in, args);
    case Arm::ok: return builtins::ok(in, args);
    case Arm::err: return builtins::err(in, args);
    case Arm::Flow_parallel: return builtins::flow_parallel(in, args);
    default:
      return error_result(fmt::format("builtin '{}' is not available yet", name));
  }
}

}  // namespace kest
