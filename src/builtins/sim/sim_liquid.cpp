// Liquid builtins: making, stepping (one grid, or all on the worker pool),
// gravity, colours, splats and the mixing ratio. A grid index that names no
// grid makes an arm do nothing (liquid_mix: 0).
#include <fmt/format.h>

#include "builtins/sim/sim_family.hpp"
#include "host/workers.hpp"

namespace kest::builtins::simulation {

// Sizes whose cells could not be held are refused with an error instead of
// exhausting memory.
CallResult liquid_new(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Width and height default to 64. index() saturates, so huge or negative sizes reach
  // create_liquid_grid as very large values or 0, and that call decides whether to refuse them.
  NumberArgs r(args);
  const std::uint64_t width = r.index(0, 64);
  const std::uint64_t height = r.index(1, 64);
  if (r.failed()) return r.take_failure();
  std::optional<sim::LiquidGrid> grid = sim::create_liquid_grid(width, height);
  // The refusal comes before any push, so a failed call uses up no index. The message shows the
  // requested size and kMaxLiquidCells.
  if (!grid) {
    return error_result(fmt::format("liquid_new: a {} x {} grid is too large (at most {} cells)",
                                    width, height, sim::kMaxLiquidCells));
  }
  auto& liquids = sim_state(in).liquids;
  liquids.push_back(std::move(*grid));
  // Grids are numbered in order of creation from 0, the same way as bodies.
  return Value::number(static_cast<double>(liquids.size() - 1));
}

CallResult liquid_step(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  // Only the grid at that index is stepped, on the calling thread.
  const float dt = r.f32(1, 0.016);
  if (r.failed()) return r.take_failure();
  if (auto* grid = element(sim_state(in).liquids, index)) sim::step_liquid(*grid, dt);
  return Value::unit();
}

CallResult liquid_step_all(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float dt = r.f32(0, 0.016);
  if (r.failed()) return r.take_failure();
  // Takes no index and hands every grid to step_all_liquids along with the shared worker pool.
  sim::step_all_liquids(sim_state(in).liquids, dt, host::shared_workers());
  return Value::unit();
}

CallResult liquid_gravity(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const float gx = r.f32(1, 0);
  // The defaults give (0, 60). Both components are set together, so an omitted gx resets x to 0.
  const float gy = r.f32(2, 60);
  if (r.failed()) return r.take_failure();
  if (auto* grid = element(sim_state(in).liquids, index)) {
    grid->gravity_x = gx;
    grid->gravity_y = gy;
  }
  return Value::unit();
}

CallResult liquid_rainbow(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  // Any value above 0.5 turns the effect on. The default 1 turns it on, while 0.5, 0 and NaN turn
  // it off.
  const bool on = r.number(1, 1) > 0.5;
  if (r.failed()) return r.take_failure();
  if (auto* grid = element(sim_state(in).liquids, index)) grid->rainbow = on;
  return Value::unit();
}

// Colour values are stored as given; the cell colours limit their channels.
CallResult liquid_set_colors(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  // The defaults are two colours given as three channels each: dye A takes arguments 1 to 3 and
  // dye B takes 4 to 6.
  const std::array<float, 3> a{r.f32(1, 40), r.f32(2, 110), r.f32(3, 235)};
  const std::array<float, 3> b{r.f32(4, 240), r.f32(5, 175), r.f32(6, 45)};
  if (r.failed()) return r.take_failure();
  if (auto* grid = element(sim_state(in).liquids, index)) {
    grid->colour_a = a;
    grid->colour_b = b;
  }
  return Value::unit();
}

// Kind 1 pours dye B, every other kind dye A.
CallResult liquid_splat(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  const float x = r.f32(1, 0);
  const float y = r.f32(2, 0);
  // which is read with i32, so 1.7 truncates to 1 and pours dye B, while NaN gives 0 and pours dye
  // A.
  const std::int32_t which = r.i32(3, 0);
  const float amount = r.f32(4, 1);
  const float radius = r.f32(5, 4);
  if (r.failed()) return r.take_failure();
  if (auto* grid = element(sim_state(in).liquids, index)) {
    sim::splat_liquid(*grid, which, x, y, amount, radius);
  }
  return Value::unit();
}

CallResult liquid_mix(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.index(0, 0);
  if (r.failed()) return r.take_failure();
  const auto* grid = element(sim_state(in).liquids, index);
  // A missing grid gives 0.0. Otherwise the result is liquid_mix_ratio widened to double.
  return Value::number(grid ? static_cast<double>(sim::liquid_mix_ratio(*grid)) : 0.0);
}

}  // namespace kest::builtins::simulation
