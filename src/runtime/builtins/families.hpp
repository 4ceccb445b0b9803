// The builtin families. Each family file defines the arms it implements and
// lists them in its table; the dispatcher gathers every table once. An arm
// follows the shared conventions: arguments by position, defaults for missing
// ones, extras ignored, failures as an Error flow with an English message.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/builtins/builtin_names.hpp"
#include "runtime/interpreter.hpp"

namespace kest::builtins {

// `name` is the name as called; `extra` is the shape or channel that the
// matched name carries (0 for most arms).
using ArmFn = CallResult (*)(Interpreter& in, std::string_view name, ValueList& args,
                             std::uint8_t extra);

struct ArmEntry {
  Arm arm;
  ArmFn fn;
};

// One table per family file (an arm in no table is "not available yet").
std::span<const ArmEntry> core_arms();
std::span<const ArmEntry> math_arms();
std::span<const ArmEntry> text_arms();
std::span<const ArmEntry> list_arms();
std::span<const ArmEntry> file_arms();
std::span<const ArmEntry> time_arms();
std::span<const ArmEntry> process_arms();
std::span<const ArmEntry> state_arms();

}  // namespace kest::builtins
