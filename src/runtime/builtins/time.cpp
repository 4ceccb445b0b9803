// Time builtins.
#include "runtime/builtins/families.hpp"

namespace kest::builtins {
namespace {

constexpr ArmEntry kTimeArms[] = {
    {Arm::Count, nullptr},  // placeholder row, skipped by the dispatcher
};

}  // namespace

std::span<const ArmEntry> time_arms() { return kTimeArms; }

}  // namespace kest::builtins
