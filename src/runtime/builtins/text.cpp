// Text builtins.
#include "runtime/builtins/families.hpp"

namespace kest::builtins {
namespace {

constexpr ArmEntry kTextArms[] = {
    {Arm::Count, nullptr},  // placeholder row, skipped by the dispatcher
};

}  // namespace

std::span<const ArmEntry> text_arms() { return kTextArms; }

}  // namespace kest::builtins
