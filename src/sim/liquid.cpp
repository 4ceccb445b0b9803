/*
 * Simulates a liquid on a grid that wraps at every edge, holding a velocity (u, v), two dyes, a
 * pressure and a divergence per cell. create_liquid_grid sizes every field and precomputes wrapped
 * neighbour tables, which projection and sampling then read. step_liquid pushes the velocity by
 * dye weight under gravity, damps it and projects it, then carries the velocity and each dye back
 * along the flow through sample_liquid_field, projecting again in between. splat_liquid adds dye,
 * and liquid_mix_ratio measures how much the two dyes overlap.
 */
#include "sim/liquid.hpp"

#include <algorithm>
#include <cmath>

#include "host/workers.hpp"

namespace kest::sim {
namespace {

// Weight of a unit of dye under gravity: dye A weighs 1, dye B 0.55.
constexpr float kDyeBWeight = 0.55f;
constexpr float kVelocityDamping = 0.992f;
constexpr float kDyeDecay = 0.9995f;
// Each sweep passes once over every cell, so the cost of a projection grows linearly with this
// count.
constexpr int kPressureSweeps = 8;

// Each index's wrapped neighbour: for n = 4, next gives 1, 2, 3, 0 and previous gives 3, 0, 1, 2.
std::vector<std::size_t> neighbours(std::size_t n, bool next) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = next ? (i + 1) % n : (i + n - 1) % n;
  return out;
}

// floor(c) as an index, negative and NaN giving 0, limited to `last`.
std::size_t floor_index(float c, std::size_t last) {
  float f = std::floor(c);
  // The negated test also sends NaN to 0, since every comparison with NaN is false.
  if (!(f > 0)) return 0;
  // Comparing as a float before the cast keeps huge values from overflowing the conversion.
  if (f >= static_cast<float>(last)) return last;
  return std::min(static_cast<std::size_t>(f), last);
}

// Moves every cell's value of `field` back along the velocity (u, v) by dt.
void advect(const LiquidGrid& g, const std::vector<float>& source, std::vector<float>& dest,
            const std::vector<float>& vel_u, const std::vector<float>& vel_v, float dt) {
  for (std::size_t y = 0; y < g.height; ++y) {
    for (std::size_t x = 0; x < g.width; ++x) {
      std::size_t c = y * g.width + x;
      // The value that arrives at a cell is the one found upstream. For example, u = 2 and dt =
      // 0.5 sample one cell to the left.
      float px = static_cast<float>(x) - vel_u[c] * dt;
      float py = static_cast<float>(y) - vel_v[c] * dt;
      dest[c] = sample_liquid_field(g, source, px, py);
    }
  }
}

}  // namespace

std::optional<LiquidGrid> create_liquid_grid(std::uint64_t width, std::uint64_t height) {
  width = std::max<std::uint64_t>(width, 2);
  height = std::max<std::uint64_t>(height, 2);
  // The division avoids overflowing width * height, and height is at least 2 here. A width or
  // height below 2 was raised to 2 above.
  if (width > kMaxLiquidCells / height) return std::nullopt;
  LiquidGrid g;
  g.width = static_cast<std::size_t>(width);
  g.height = static_cast<std::size_t>(height);
  const std::size_t n = g.cells();
  for (auto* field :
       {&g.u, &g.v, &g.dye_a, &g.dye_b, &g.scratch1, &g.scratch2, &g.pressure, &g.divergence}) {
    field->assign(n, 0.0f);
  }
  g.col_prev = neighbours(g.width, false);
  g.col_next = neighbours(g.width, true);
  g.row_prev = neighbours(g.height, false);
  g.row_next = neighbours(g.height, true);
  return g;
}

float sample_liquid_field(const LiquidGrid& g, const std::vector<float>& f, float x, float y) {
  const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
  // fmod returns a coordinate already inside the grid unchanged; skip it there.
  float xm = x >= 0 && x < w ? x : std::fmod(x, w);
  if (xm < 0) xm += w;
  float ym = y >= 0 && y < h ? y : std::fmod(y, h);
  if (ym < 0) ym += h;
  const std::size_t i0 = floor_index(xm, g.width - 1), j0 = floor_index(ym, g.height - 1);
  const std::size_t i1 = g.col_next[i0], j1 = g.row_next[j0];
  const float fx = xm - static_cast<float>(i0), fy = ym - static_cast<float>(j0);
  const std::size_t r0 = j0 * g.width, r1 = j1 * g.width;
  float top = f[r0 + i0] + fx * (f[r0 + i1] - f[r0 + i0]);
  float bottom = f[r1 + i0] + fx * (f[r1 + i1] - f[r1 + i0]);
  return top + fy * (bottom - top);
}

// Measures divergence with central differences over wrapped neighbours, relaxes the pressure from
// zero and subtracts half its gradient from the velocity.
void project_liquid(LiquidGrid& g) {
  const std::size_t w = g.width;
  for (std::size_t y = 0; y < g.height; ++y) {
    const std::size_t up = g.row_prev[y] * w, dn = g.row_next[y] * w, row = y * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t l = g.col_prev[x], r = g.col_next[x];
      g.divergence[row + x] = -0.5f * (g.u[row + r] - g.u[row + l] + g.v[dn + x] - g.v[up + x]);
      g.pressure[row + x] = 0;
    }
  }
  // Gauss-Seidel: later cells of a sweep read values already updated in it.
  for (int sweep = 0; sweep < kPressureSweeps; ++sweep) {
    for (std::size_t y = 0; y < g.height; ++y) {
      const std::size_t up = g.row_prev[y] * w, dn = g.row_next[y] * w, row = y * w;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t l = g.col_prev[x], r = g.col_next[x];
        g.pressure[row + x] = (g.divergence[row + x] + g.pressure[row + l] + g.pressure[row + r] +
                               g.pressure[up + x] + g.pressure[dn + x]) *
                              0.25f;
      }
    }
  }
  for (std::size_t y = 0; y < g.height; ++y) {
    const std::size_t up = g.row_prev[y] * w, dn = g.row_next[y] * w, row = y * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t l = g.col_prev[x], r = g.col_next[x];
      g.u[row + x] += -0.5f * (g.pressure[row + r] - g.pressure[row + l]);
      g.v[row + x] += -0.5f * (g.pressure[dn + x] - g.pressure[up + x]);
    }
  }
}

void step_liquid(LiquidGrid& g, float dt) {
  const std::size_t n = g.cells();
  g.colour_phase += 0.25f * dt;
  for (std::size_t c = 0; c < n; ++c) {
    // Dye weight per cell: dye A of 1 and dye B of 2 give 1 + 2 * 0.55 = 2.1.
    const float b = g.dye_b[c] * kDyeBWeight + g.dye_a[c];
    g.u[c] += g.gravity_x * b * dt;
    g.v[c] += b * g.gravity_y * dt;
    g.u[c] *= kVelocityDamping;
    g.v[c] *= kVelocityDamping;
  }
  project_liquid(g);
  // The copies let advect read the old field while it writes the live one. Both are taken before
  // either advection, so v traces back along the u from before its advection.
  g.scratch1 = g.u;
  g.scratch2 = g.v;
  // Both components trace back along the velocity before this advection.
  advect(g, g.scratch1, g.u, g.scratch1, g.scratch2, dt);
  advect(g, g.scratch2, g.v, g.scratch1, g.scratch2, dt);
  project_liquid(g);
  // The dyes move with the velocity that has just been projected again.
  g.scratch1 = g.dye_a;
  advect(g, g.scratch1, g.dye_a, g.u, g.v, dt);
  g.scratch2 = g.dye_b;
  advect(g, g.scratch2, g.dye_b, g.u, g.v, dt);
  for (std::size_t c = 0; c < n; ++c) {
    // fmax drops a NaN dye to 0.
    g.dye_a[c] = std::fmax(g.dye_a[c] * kDyeDecay, 0.0f);
    g.dye_b[c] = std::fmax(g.dye_b[c] * kDyeDecay, 0.0f);
  }
}

void step_all_liquids(std::span<LiquidGrid> grids, float dt, host::WorkerPool& pool) {
  // Each grid is stepped by its own task, and step_liquid touches only that grid.
  pool.run_tasks(grids.size(), [&](std::size_t i) { step_liquid(grids[i], dt); });
}

void splat_liquid(LiquidGrid& g, std::int32_t which, float x, float y, float amount, float radius) {
  // The lower bound also keeps the falloff's division by r away from zero.
  const float r = std::fmax(radius, 0.5f);
  // Cell ranges in double so that far-away or huge splats cannot overflow.
  const double first_x = std::max(std::floor(static_cast<double>(x - r)), 0.0);
  const double last_x =
      std::min(std::ceil(static_cast<double>(x + r)), static_cast<double>(g.width - 1));
  const double first_y = std::max(std::floor(static_cast<double>(y - r)), 0.0);
  const double last_y =
      std::min(std::ceil(static_cast<double>(y + r)), static_cast<double>(g.height - 1));
  // A splat wholly off the grid gives an empty range, and the negated tests also reject NaN
  // coordinates.
  if (!(first_x <= last_x) || !(first_y <= last_y)) return;
  // A `which` of 1 picks dye B, and every other value picks dye A.
  std::vector<float>& dye = which == 1 ? g.dye_b : g.dye_a;
  const float r2 = r * r;
  for (auto j = static_cast<std::size_t>(first_y); j <= static_cast<std::size_t>(last_y); ++j) {
    for (auto i = static_cast<std::size_t>(first_x); i <= static_cast<std::size_t>(last_x); ++i) {
      const float dx = static_cast<float>(i) - x, dy = static_cast<float>(j) - y;
      const float d2 = dx * dx + dy * dy;
      // The falloff is linear: the full amount at the centre and none at the radius. For r = 2, a
      // cell at distance 1 gets half.
      if (r2 >= d2) dye[j * g.width + i] += (1 - std::sqrt(d2) / r) * amount;
    }
  }
}

// The share of wet cells that hold both dyes above 0.02. For example, 10 wet and 3 mixed give 0.3,
// and a dry grid gives 0.
float liquid_mix_ratio(const LiquidGrid& g) {
  std::size_t wet = 0, mixed = 0;
  for (std::size_t c = 0; c < g.cells(); ++c) {
    const bool a = g.dye_a[c] > 0.02f, b = g.dye_b[c] > 0.02f;
    wet += (a || b) ? 1 : 0;
    mixed += (a && b) ? 1 : 0;
  }
  if (wet == 0) return 0;
  return std::min(static_cast<float>(mixed) / static_cast<float>(wet), 1.0f);
}

}  // namespace kest::sim
