// The decorative sphere figures: a shell of crossing spirals and a pulsing
// swarm of dots, pushed as lines onto the frame's draw list through the
// camera. Arguments are all read (the first failed conversion is the
// call's error) before the window state is borrowed.
#include "gfx/orbs.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"

namespace kest::builtins {
namespace {

gfx::Vec3 read_centre(NumberArgs& a) { return {a.f32(0, 0), a.f32(1, 0), a.f32(2, 0)}; }

// A colour channel kept as a number limited to 0..255 (NaN 0); the figure
// truncates it after shading.
float channel(NumberArgs& a, std::size_t i, double fallback) {
  return gfx::clamp_or_low(a.f32(i, fallback), 0.0f, 255.0f);
}

CallResult orb_shell(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::OrbShell orb;
  orb.centre = read_centre(a);
  orb.radius = a.f32(3, 1);
  orb.yaw = a.f32(4, 0);
  orb.tilt = a.f32(5, 0);
  orb.count = a.i32(6, 10);
  orb.r = channel(a, 7, 230);
  orb.g = channel(a, 8, 230);
  orb.b = channel(a, 9, 235);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::draw_orb_shell(state->draw_list, state->camera, orb);
  return Value::unit();
}

CallResult orb_particles(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::OrbParticles swarm;
  swarm.centre = read_centre(a);
  swarm.radius = a.f32(3, 1);
  swarm.count = a.i32(4, 160);
  swarm.time = a.f32(5, 0);
  swarm.r = channel(a, 6, 255);
  swarm.g = channel(a, 7, 255);
  swarm.b = channel(a, 8, 255);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::draw_orb_particles(state->draw_list, state->camera, state->frame.width, state->frame.height,
                          swarm);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kOrbsBuiltins[] = {
    {BuiltinId::orb_particles, orb_particles},
    {BuiltinId::orb_shell, orb_shell},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> orbs_builtins() { return kOrbsBuiltins; }

}  // namespace kest::builtins
