// Liquid grids: a velocity field and two dyes on a rectangular grid whose
// edges wrap around, stepped by a small stable-fluids solver in 32-bit floats.
// Cell (x, y) of every field is at index y * width + x.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kest::host {
class WorkerPool;
}

namespace kest::sim {

struct LiquidGrid {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<float> u, v;                  // velocity, cells per second (y grows downward)
  std::vector<float> dye_a, dye_b;          // amounts of the two liquids
  std::vector<float> scratch1, scratch2;    // copies of u / v, then of the dyes, during a step
  std::vector<float> pressure, divergence;  // of the latest projection
  // Neighbour indices, fixed at creation: (x - 1) mod width, (x + 1) mod width, ...
  std::vector<std::size_t> col_prev, col_next, row_prev, row_next;
  float gravity_x = 0;
  float gravity_y = 60;    // positive pulls toward larger y
  float colour_phase = 0;  // grows by 0.25 dt per step; shifts the rainbow
  std::array<float, 3> colour_a{40, 110, 235};
  std::array<float, 3> colour_b{240, 175, 45};
  bool rainbow = false;

  std::size_t cells() const { return width * height; }
};

// The largest grid made: 2^22 cells (eight fields of 16 MiB each).
inline constexpr std::uint64_t kMaxLiquidCells = std::uint64_t{1} << 22;

// A zeroed grid; sides below 2 become 2. None when width x height is past
// kMaxLiquidCells (or cannot be represented).
std::optional<LiquidGrid> create_liquid_grid(std::uint64_t width, std::uint64_t height);

// One step of dt seconds (also negative or zero dt, used unchanged).
void step_liquid(LiquidGrid& grid, float dt);
// Steps every grid once, one grid per task of the pool; returns when all are
// done. The result is the same as stepping the grids one after the other.
void step_all_liquids(std::span<LiquidGrid> grids, float dt, host::WorkerPool& pool);

// Makes the velocity field divergence-free (eight Gauss-Seidel sweeps).
void project_liquid(LiquidGrid& grid);
// Bilinear lookup of a cell field at (x, y) with wrap-around.
float sample_liquid_field(const LiquidGrid& grid, const std::vector<float>& field, float x,
                          float y);

// Pours dye (which 1: dye B, else dye A) in a disc of `radius` (at least 0.5)
// around (x, y), falling linearly from `amount` at the centre to 0 at the rim;
// cut off at the grid's edges (no wrap-around).
void splat_liquid(LiquidGrid& grid, std::int32_t which, float x, float y, float amount,
                  float radius);

// Cells holding both dyes above 0.02 over cells holding either, at most 1; 0
// for a dry grid.
float liquid_mix_ratio(const LiquidGrid& grid);

}  // namespace kest::sim
