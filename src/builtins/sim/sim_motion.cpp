// Motion and mechanism builtins: stateless formulas in 32-bit floats whose
// results are widened exactly. Two-segment reach and gear trains are the
// shared services beside the ease curves.
#include "builtins/args.hpp"
#include "builtins/math/ease.hpp"
#include "builtins/sim/sim_family.hpp"
#include "sim/motion.hpp"

namespace kest::builtins::simulation {
namespace {

// Every float is exactly representable as a double, so this cast adds no rounding and the Number
// shows the float result bit for bit; each single-result builtin below returns through it.
Value f32_number(float f) { return Value::number(static_cast<double>(f)); }

}  // namespace

CallResult breathe(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float t = r.f32(0, 0), rate = r.f32(1, 1), depth = r.f32(2, 0.1);
  // The check sits after all the reads and before the formula, so a bad argument at any position
  // ends the call with the reader's failure and sim::breathe only ever runs on values that were
  // all read successfully.
  if (r.failed()) return r.take_failure();
  return f32_number(sim::breathe(t, rate, depth));
}

CallResult wobble(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float t = r.f32(0, 0), freq = r.f32(1, 1), amp = r.f32(2, 1), phase = r.f32(3, 0);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::wobble(t, freq, amp, phase));
}

CallResult gait_phase(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float t = r.f32(0, 0), rate = r.f32(1, 1);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::gait_phase(t, rate));
}

CallResult gait_swing(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float t = r.f32(0, 0), rate = r.f32(1, 1), amp = r.f32(2, 1);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::gait_swing(t, rate, amp));
}

CallResult gait_lift(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float t = r.f32(0, 0), rate = r.f32(1, 1), height = r.f32(2, 1);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::gait_lift(t, rate, height));
}

CallResult ik2(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float a = r.f32(0, 1), b = r.f32(1, 1), x = r.f32(2, 0), y = r.f32(3, 0);
  if (r.failed()) return r.take_failure();
  // One solver call yields both angles, so base and joint always belong to the same solution for
  // the point (x, y) with a and b as given.
  const TwoBoneAngles angles = solve_two_bone_angles(a, b, x, y);
  // The list order is fixed: base at index 0, joint at index 1.
  return float_list({angles.base, angles.joint});
}

CallResult gear_couple(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float speed = r.f32(0, 0), r1 = r.f32(1, 1), r2 = r.f32(2, 1);
  if (r.failed()) return r.take_failure();
  // Same read, check, compute order as the other single-value builtins; r1 and r2 only reach
  // sim::gear_couple once all three reads have passed.
  return f32_number(sim::gear_couple(speed, r1, r2));
}

// A second argument that is not a list gives no radii and the empty list.
CallResult gear_train(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float speed = r.f32(0, 0);
  if (r.failed()) return r.take_failure();
  // Only the speed passes through NumberArgs and can fail the call; the radii are taken from
  // argument 1 by values_to_floats, and whatever gear_train_speeds returns is turned back into
  // Numbers one for one, so the list's length follows that function's result.
  return Value::list(floats_to_values(gear_train_speeds(values_to_floats(args, 1), speed)));
}

CallResult rack(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float angle = r.f32(0, 0), radius = r.f32(1, 1);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::rack(angle, radius));
}

CallResult piston(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float angle = r.f32(0, 0), crank = r.f32(1, 1), rod = r.f32(2, 2);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::piston(angle, crank, rod));
}

CallResult cam_lift(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float angle = r.f32(0, 0), lift = r.f32(1, 1);
  if (r.failed()) return r.take_failure();
  return f32_number(sim::cam_lift(angle, lift));
}

CallResult spring_to(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float x = r.f32(0, 0), v = r.f32(1, 0), target = r.f32(2, 0);
  // The spring's constants and step are read before failed() like the first three, so a bad dt
  // stops the call just as a bad position would.
  const float stiffness = r.f32(3, 120), damping = r.f32(4, 14), dt = r.f32(5, 1.0 / 60);
  if (r.failed()) return r.take_failure();
  // spring_to yields the next state as a position and velocity pair.
  const sim::SpringState s = sim::spring_to(x, v, target, stiffness, damping, dt);
  // The pair is listed as [x, v], the same order as the first two arguments, so a script can pass
  // the result straight back in for the following step.
  return float_list({s.x, s.v});
}

}  // namespace kest::builtins::simulation
