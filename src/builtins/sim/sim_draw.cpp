// The simulation builtins that draw into the window's frame buffer: liquid
// grids as flat cells or laid over a 3-D surface, and the sparkle effect.
// Each reads all its arguments first and then holds the window borrow while
// it draws.
#include <cmath>

#include "builtins/sim/sim_family.hpp"
#include "builtins/window/window_state.hpp"
#include "sim/liquid_draw.hpp"
#include "sim/motion.hpp"

namespace kest::builtins::simulation {
namespace {

// The surface point of parameters (u, v): the angle around covers a full turn
// and the polar angle half of one (the sphere from pole to pole, the bowl to
// its rim); kinds outside 0, 2, 3 and 4 are the sphere.
sim::Vec3 surface_point(const sim::LiquidSurface& s, float u, float v) {
  constexpr float kSweep = 6.2831855f, kPolar = 3.1415927f;
  const float a = u * kSweep;
  switch (s.kind) {
    case 0:
      return {s.cx + (u - 0.5f) * 2.0f * s.size, s.cy, s.cz + (v - 0.5f) * 2.0f * s.size};
    case 2:
      return {s.cx + s.size * std::cos(a), s.cy + s.height * (v - 0.5f),
              s.cz + s.size * std::sin(a)};
    case 3: {
      const float r = (1.0f - v) * s.size;
      return {s.cx + r * std::cos(a), s.cy + s.height * (v - 0.5f), s.cz + r * std::sin(a)};
    }
    case 4: {
      const float p = v * kPolar / 2.0f;
      return {s.cx + s.size * std::cos(a) * std::sin(p), s.cy - s.size * std::cos(p),
              s.cz + s.size * std::sin(a) * std::sin(p)};
    }
    default: {
      const float p = v * kPolar;
      return {s.cx + s.size * std::cos(a) * std::sin(p), s.cy + s.size * std::cos(p),
              s.cz + s.size * std::sin(a) * std::sin(p)};
    }
  }
}

}  // namespace

CallResult liquid_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::uint64_t index = a.index(0, 0);
  std::int32_t x = a.i32(1, 0), y = a.i32(2, 0), cell = a.i32(3, 4);
  if (a.failed()) return a.take_failure();
  const sim::LiquidGrid* grid = element(sim_state(in).liquids, index);
  if (grid == nullptr) return Value::unit();
  auto state = window_cell(in).borrow_mut();
  sim::draw_liquid_flat(*grid, state->frame, x, y, cell);
  return Value::unit();
}

// Cells are filled anti-aliased whatever the drawing switches say; the blend
// mode alone decides whether they add.
CallResult liquid_draw_surface(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::uint64_t index = a.index(0, 0);
  sim::LiquidSurface surface;
  surface.kind = a.i32(1, 1);
  surface.cx = a.f32(2, 0);
  surface.cy = a.f32(3, 0);
  surface.cz = a.f32(4, 0);
  surface.size = a.f32(5, 2);
  surface.height = a.f32(6, 3);
  if (a.failed()) return a.take_failure();
  const sim::LiquidGrid* grid = element(sim_state(in).liquids, index);
  if (grid == nullptr) return Value::unit();
  auto point = [&surface](float u, float v) { return surface_point(surface, u, v); };
  auto state = window_cell(in).borrow_mut();
  sim::draw_liquid_surface(*grid, gfx::whole_frame(state->frame), state->camera, surface, point,
                           true, state->draw.blend == 1);
  return Value::unit();
}

CallResult sparkle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 200), h = a.f32(3, 200);
  std::int32_t count = a.i32(4, 40);
  float t = a.f32(5, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  sim::draw_sparkle(gfx::whole_frame(state->frame), state->draw.colour, state->draw.blend == 1, x,
                    y, w, h, count, t);
  return Value::unit();
}

}  // namespace kest::builtins::simulation
