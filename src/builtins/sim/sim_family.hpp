// The simulation family's state and readers: the liquid grids, soft bodies and
// the rigid world that scripts hold by index, and the argument reader that
// every arm shares. The window family's liquid drawing reads the same grids.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "builtins/family.hpp"
#include "runtime/services.hpp"
#include "sim/liquid.hpp"
#include "sim/rigid_body.hpp"
#include "sim/soft_body.hpp"

namespace kest::builtins::simulation {

// Lists that only grow: an index names the same grid or body for the whole run.
struct SimState : Service {
  std::vector<sim::LiquidGrid> liquids;
  std::vector<sim::SoftBody> soft_bodies;
  sim::RigidWorld rigid;
};

SimState& sim_state(Interpreter& in);

// Reads numeric arguments by position. The first failed conversion is kept
// and later reads give their defaults, so an arm reads all its arguments and
// then returns the failure before it touches any grid or body.
class NumberArgs {
 public:
  explicit NumberArgs(const ValueList& args) : args_(args) {}

  double number(std::size_t i, double fallback);
  // Narrowed to a 32-bit float.
  float f32(std::size_t i, double fallback) { return static_cast<float>(number(i, fallback)); }
  // Truncated toward zero and saturating; negative and NaN give 0.
  std::uint64_t index(std::size_t i, double fallback) { return to_index(number(i, fallback)); }
  // Truncated toward zero, limited to the 32-bit range, NaN giving 0.
  std::int32_t i32(std::size_t i, double fallback);

  bool failed() const { return failure_.has_value(); }
  CallResult take_failure() { return std::move(*failure_); }

 private:
  const ValueList& args_;
  std::optional<Flow> failure_;
};

// The element `index` names, or null when it is not below the list's length.
template <class T>
T* element(std::vector<T>& list, std::uint64_t index) {
  return index < list.size() ? &list[static_cast<std::size_t>(index)] : nullptr;
}

// A list of numbers, each 32-bit float widened exactly.
Value float_list(std::initializer_list<float> floats);

// The arms, by file.
CallResult liquid_new(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_step(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_step_all(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_gravity(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_rainbow(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_set_colors(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_splat(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_mix(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult soft_ball(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_step(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_bounce(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_contain(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_spin(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_kick(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_deform(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_angular_speed(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_centroid(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult soft_nodes(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult rb_add(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_step(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_gravity(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_floor(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_impulse(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_torque(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_spin(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_pos(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rb_rot(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult breathe(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult wobble(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult gait_phase(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult gait_swing(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult gait_lift(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult ik2(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult gear_couple(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult gear_train(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult rack(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult piston(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult cam_lift(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult spring_to(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult liquid_draw(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult liquid_draw_surface(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult sparkle(Interpreter&, std::string_view, ValueList&, std::uint8_t);

}  // namespace kest::builtins::simulation
