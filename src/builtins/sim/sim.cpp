// Simulation builtins: liquid grids, soft bodies, the rigid world and the
// motion and mechanism formulas, and the liquid and sparkle drawing
// (sim_draw.cpp).
#include <algorithm>
#include <cmath>
#include <limits>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/sim/sim_family.hpp"

namespace kest::builtins {
namespace simulation {

// Every arm in the family reaches the grids and bodies through this, so they all share the one
// SimState held in the interpreter's services.
SimState& sim_state(Interpreter& in) { return in.services.get<SimState>(); }

// Once a failure is stored, later reads skip conversion and return their fallback, so only the
// first failure is kept. Otherwise arg_number's result replaces failure_, and a non-empty result
// makes this read give the fallback, not whatever out holds.
double NumberArgs::number(std::size_t i, double fallback) {
  double out = fallback;
  if (failure_) return fallback;
  failure_ = arg_number(args_, i, fallback, out);
  return failure_ ? fallback : out;
}

// Examples: 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647 and -1e10 gives -2147483648.
// Infinities are clamped the same way.
std::int32_t NumberArgs::i32(std::size_t i, double fallback) {
  const double d = number(i, fallback);
  // NaN is checked first because clamp would pass NaN through, and converting NaN to an integer is
  // undefined behaviour in C++.
  if (std::isnan(d)) return 0;
  return static_cast<std::int32_t>(
      std::clamp(std::trunc(d), static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Reserves one slot per float and widens each one to double, which is exact. For example, {1.5f,
// 2.0f} gives the list [1.5, 2].
Value float_list(std::initializer_list<float> floats) {
  ValueList items;
  items.reserve(floats.size());
  for (float f : floats) items.push_back(Value::number(static_cast<double>(f)));
  return Value::list(std::move(items));
}

}  // namespace simulation

namespace {

using namespace simulation;

// clang-format off
constexpr BuiltinEntry kSimBuiltins[] = {
    {BuiltinId::breathe, breathe},
    {BuiltinId::cam_lift, cam_lift},
    {BuiltinId::gait_lift, gait_lift},
    {BuiltinId::gait_phase, gait_phase},
    {BuiltinId::gait_swing, gait_swing},
    {BuiltinId::gear_couple, gear_couple},
    {BuiltinId::gear_train, gear_train},
    {BuiltinId::ik2, ik2},
    {BuiltinId::liquid_draw, liquid_draw},
    {BuiltinId::liquid_draw_surface, liquid_draw_surface},
    {BuiltinId::liquid_gravity, liquid_gravity},
    {BuiltinId::liquid_mix, liquid_mix},
    {BuiltinId::liquid_new, liquid_new},
    {BuiltinId::liquid_rainbow, liquid_rainbow},
    {BuiltinId::liquid_set_colors, liquid_set_colors},
    {BuiltinId::liquid_splat, liquid_splat},
    {BuiltinId::liquid_step, liquid_step},
    {BuiltinId::liquid_step_all, liquid_step_all},
    {BuiltinId::piston, piston},
    {BuiltinId::rack, rack},
    {BuiltinId::rb_add, rb_add},
    {BuiltinId::rb_floor, rb_floor},
    {BuiltinId::rb_gravity, rb_gravity},
    {BuiltinId::rb_impulse, rb_impulse},
    {BuiltinId::rb_pos, rb_pos},
    {BuiltinId::rb_rot, rb_rot},
    {BuiltinId::rb_spin, rb_spin},
    {BuiltinId::rb_step, rb_step},
    {BuiltinId::rb_torque, rb_torque},
    {BuiltinId::soft_angular_speed, soft_angular_speed},
    {BuiltinId::soft_ball, soft_ball},
    {BuiltinId::soft_bounce, soft_bounce},
    {BuiltinId::soft_centroid, soft_centroid},
    {BuiltinId::soft_contain, soft_contain},
    {BuiltinId::soft_deform, soft_deform},
    {BuiltinId::soft_kick, soft_kick},
    {BuiltinId::soft_nodes, soft_nodes},
    {BuiltinId::soft_spin, soft_spin},
    {BuiltinId::soft_step, soft_step},
    {BuiltinId::sparkle, sparkle},
    {BuiltinId::spring_to, spring_to},
    {BuiltinId::wobble, wobble},
};
// clang-format on

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole program.
std::span<const BuiltinEntry> sim_builtins() { return kSimBuiltins; }

}  // namespace kest::builtins
