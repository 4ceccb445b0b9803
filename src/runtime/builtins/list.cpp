// List builtins.
#include "runtime/builtins/families.hpp"

namespace kest::builtins {
namespace {

constexpr ArmEntry kListArms[] = {
    {Arm::Count, nullptr},  // placeholder row, skipped by the dispatcher
};

}  // namespace

std::span<const ArmEntry> list_arms() { return kListArms; }

}  // namespace kest::builtins
