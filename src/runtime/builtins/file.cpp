// File builtins.
#include "runtime/builtins/families.hpp"

namespace kest::builtins {
namespace {

constexpr ArmEntry kFileArms[] = {
    {Arm::Count, nullptr},  // placeholder row, skipped by the dispatcher
};

}  // namespace

std::span<const ArmEntry> file_arms() { return kFileArms; }

}  // namespace kest::builtins
