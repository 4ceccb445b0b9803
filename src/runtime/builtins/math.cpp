// Mathematics builtins.
#include "runtime/builtins/families.hpp"

namespace kest::builtins {
namespace {

constexpr ArmEntry kMathArms[] = {
    {Arm::Count, nullptr},  // placeholder row, skipped by the dispatcher
};

}  // namespace

std::span<const ArmEntry> math_arms() { return kMathArms; }

}  // namespace kest::builtins
