// The builtin match of a call by name: the name selects an arm, the arm runs.
#include <array>

#include <fmt/format.h>

#include "runtime/builtins/families.hpp"

namespace kest {
namespace {

using builtins::ArmFn;

// Every family's arms in one table indexed by arm, built once.
const std::array<ArmFn, kArmCount>& arm_table() {
  static const std::array<ArmFn, kArmCount> table = [] {
    std::array<ArmFn, kArmCount> t{};
    for (auto family : {builtins::core_arms(), builtins::math_arms(), builtins::text_arms(),
                        builtins::list_arms(), builtins::file_arms(), builtins::time_arms(),
                        builtins::process_arms(), builtins::state_arms()}) {
      for (const auto& entry : family) {
        if (entry.arm != Arm::Count) t[static_cast<std::size_t>(entry.arm)] = entry.fn;
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

std::optional<CallResult> call_builtin(Interpreter& in, std::string_view name, ValueList& args) {
  std::optional<BuiltinMatch> match = match_builtin(name);
  if (!match) return std::nullopt;
  ArmFn fn = arm_table()[static_cast<std::size_t>(match->arm)];
  if (fn == nullptr) return error_result(fmt::format("builtin '{}' is not available yet", name));
  return fn(in, name, args, match->extra);
}

}  // namespace kest
