// Soft-body and rigid-body builtins. A handle that names no body makes an arm
// do nothing or give its neutral result ([0, 0, 0], [0, 0, 0, 1], 0 or []).
#include "builtins/sim/sim_family.hpp"

namespace kest::builtins::simulation {
namespace {

// Null when the index is at or past the end of the list. The pointer points into a vector, so it
// is only good until the next push_back to that same list.
sim::SoftBody* soft_body(Interpreter& in, std::uint64_t index) {
  return element(sim_state(in).soft_bodies, index);
}
sim::RigidBody* rigid_body(Interpreter& in, std::uint64_t index) {
  return element(sim_state(in).rigid.bodies, index);
}

}  // namespace

// Centre defaults to the origin and radius to 1. The new body's index is the list size minus one
// after the push, so the first ball is 0 and the next is 1.
CallResult soft_ball(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const sim::Vec3 centre{r.f32(0, 0), r.f32(1, 0), r.f32(2, 0)};
  const float radius = r.f32(3, 1);
  if (r.failed()) return r.take_failure();
  auto& bodies = sim_state(in).soft_bodies;
  bodies.push_back(sim::build_soft_ball(centre, radius));
  return Value::number(static_cast<double>(bodies.size() - 1));
}

// Gravity acts along +y, the direction the floor of soft_bounce lies in.
CallResult soft_step(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Gravity is a single number that becomes the y component: the default 15 gives {0, 15, 0}. The
  // body is stepped over dt, which defaults to 0.016.
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const float dt = r.f32(1, 0.016);
  const float gravity = r.f32(2, 15);
  if (r.failed()) return r.take_failure();
  // An index that names no body still returns unit, so a script gets no sign that it missed.
  if (auto* body = soft_body(in, index)) sim::step_soft_body(*body, {0, gravity, 0}, dt);
  return Value::unit();
}

// Floor height defaults to 0 and bounce to 0.5. Only the body's particles are passed on, not the
// whole body.
CallResult soft_bounce(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const float floor = r.f32(1, 0);
  const float bounce = r.f32(2, 0.5);
  if (r.failed()) return r.take_failure();
  if (auto* body = soft_body(in, index)) sim::set_soft_bounce(body->particles, floor, bounce);
  return Value::unit();
}

// The box defaults to -5..5 on every axis with restitution 0.6. lo and hi are passed as given,
// without being sorted per axis.
CallResult soft_contain(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const sim::Vec3 lo{r.f32(1, -5), r.f32(2, -5), r.f32(3, -5)};
  const sim::Vec3 hi{r.f32(4, 5), r.f32(5, 5), r.f32(6, 5)};
  const float restitution = r.f32(7, 0.6);
  if (r.failed()) return r.take_failure();
  if (auto* body = soft_body(in, index)) {
    sim::contain_soft_body(body->particles, lo, hi, restitution);
  }
  return Value::unit();
}

// The axis defaults to all zeros and speed to 0.1. The axis is read as three separate numbers, not
// a list.
CallResult soft_spin(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const sim::Vec3 axis{r.f32(1, 0), r.f32(2, 0), r.f32(3, 0)};
  const float speed = r.f32(4, 0.1);
  if (r.failed()) return r.take_failure();
  if (auto* body = soft_body(in, index)) sim::spin_soft_body(body->particles, axis, speed);
  return Value::unit();
}

// Direction defaults to all zeros and strength to 0.1. Only the particles are passed to
// kick_soft_body.
CallResult soft_kick(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const sim::Vec3 direction{r.f32(1, 0), r.f32(2, 0), r.f32(3, 0)};
  const float strength = r.f32(4, 0.1);
  if (r.failed()) return r.take_failure();
  if (auto* body = soft_body(in, index)) {
    sim::kick_soft_body(body->particles, direction, strength);
  }
  return Value::unit();
}

// Reads only the index. A missing body gives 0.0 instead of a measurement.
CallResult soft_deform(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  const auto* body = soft_body(in, index);
  return Value::number(body ? static_cast<double>(sim::measure_soft_deformation(body->particles))
                            : 0.0);
}

// Same shape as soft_deform: a missing body gives 0.0 and no error.
CallResult soft_angular_speed(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  const auto* body = soft_body(in, index);
  return Value::number(body ? static_cast<double>(sim::soft_angular_speed(body->particles)) : 0.0);
}

// A missing body gives the zero vector, returned as a three-number list like a real centroid.
CallResult soft_centroid(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  const auto* body = soft_body(in, index);
  const sim::Vec3 c = body ? sim::compute_soft_centroid(body->particles) : sim::Vec3{};
  return float_list({c.x, c.y, c.z});
}

// The result is flat, with x, y and z for each particle in list order. Two particles give six
// numbers, and a missing body gives an empty list.
CallResult soft_nodes(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  ValueList out;
  if (const auto* body = soft_body(in, index)) {
    out.reserve(body->particles.size() * 3);
    for (const sim::SoftParticle& p : body->particles) {
      out.push_back(Value::number(static_cast<double>(p.position.x)));
      out.push_back(Value::number(static_cast<double>(p.position.y)));
      out.push_back(Value::number(static_cast<double>(p.position.z)));
    }
  }
  return Value::list(std::move(out));
}

// Mass defaults to 1 and position to the origin. Like soft_ball, the result is the new body's
// index, counted from 0.
CallResult rb_add(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const sim::Vec3 position{r.f32(0, 0), r.f32(1, 0), r.f32(2, 0)};
  const float mass = r.f32(3, 1);
  if (r.failed()) return r.take_failure();
  auto& bodies = sim_state(in).rigid.bodies;
  bodies.push_back(sim::make_rigid_body(position, mass));
  return Value::number(static_cast<double>(bodies.size() - 1));
}

// Takes no index: one call steps every rigid body in the world over dt, which defaults to 0.016.
CallResult rb_step(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float dt = r.f32(0, 0.016);
  if (r.failed()) return r.take_failure();
  sim::step_rigid_bodies(sim_state(in).rigid, dt);
  return Value::unit();
}

// Note the default: +9.81, which makes bodies rise; the world starts with -9.81.
CallResult rb_gravity(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Replaces the whole gravity vector, so any omitted x or z becomes 0. A bare call leaves {0,
  // 9.81, 0}.
  NumberArgs r(args);
  const sim::Vec3 gravity{r.f32(0, 0), r.f32(1, 9.81), r.f32(2, 0)};
  if (r.failed()) return r.take_failure();
  sim_state(in).rigid.gravity = gravity;
  return Value::unit();
}

// Floor defaults to 0, and restitution and friction to 0.6 each. Only one body is handled per
// call, so each body that should meet the floor needs its own call.
CallResult rb_floor(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const float floor = r.f32(1, 0);
  const float restitution = r.f32(2, 0.6);
  const float friction = r.f32(3, 0.6);
  if (r.failed()) return r.take_failure();
  if (auto* body = rigid_body(in, index)) {
    sim::collide_rigid_floor(*body, floor, restitution, friction);
  }
  return Value::unit();
}

// A body of mass 0 or less takes no impulse.
CallResult rb_impulse(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // The change in velocity is impulse divided by mass. Mass 2 with impulse (0, 4, 0) adds 2 to the
  // y velocity.
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const sim::Vec3 impulse{r.f32(1, 0), r.f32(2, 0), r.f32(3, 0)};
  if (r.failed()) return r.take_failure();
  auto* body = rigid_body(in, index);
  if (body && body->mass > 0) body->velocity += impulse / body->mass;
  return Value::unit();
}

// Adds to the body's stored torque rather than replacing it, so two calls of (0, 1, 0) leave 2 on
// y.
CallResult rb_torque(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const sim::Vec3 torque{r.f32(1, 0), r.f32(2, 0), r.f32(3, 0)};
  if (r.failed()) return r.take_failure();
  if (auto* body = rigid_body(in, index)) body->torque += torque;
  return Value::unit();
}

// Unlike rb_impulse, the vector goes straight into angular velocity without being scaled by mass.
CallResult rb_spin(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const sim::Vec3 spin{r.f32(1, 0), r.f32(2, 0), r.f32(3, 0)};
  if (r.failed()) return r.take_failure();
  if (auto* body = rigid_body(in, index)) body->angular_velocity += spin;
  return Value::unit();
}

// A missing body gives [0, 0, 0].
CallResult rb_pos(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  const auto* body = rigid_body(in, index);
  const sim::Vec3 p = body ? body->position : sim::Vec3{};
  return float_list({p.x, p.y, p.z});
}

// The quaternion is listed in x, y, z, w order, with w last.
CallResult rb_rot(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  const auto* body = rigid_body(in, index);
  const sim::Quat q = body ? body->orientation : sim::Quat{};
  return float_list({q.x, q.y, q.z, q.w});
}

}  // namespace kest::builtins::simulation
