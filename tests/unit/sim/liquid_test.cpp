// Liquid grids: creation and its size limit, splats, the step (gravity, decay,
// wrap-around), the mixing ratio, and stepping all grids on the worker pool
// giving the same bits as stepping them in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/workers.hpp"
#include "sim/liquid.hpp"

namespace kest::sim {
namespace {

// Records a test failure when creation is refused, but still dereferences the result.
LiquidGrid grid(std::uint64_t w, std::uint64_t h) {
  auto g = create_liquid_grid(w, h);
  EXPECT_TRUE(g.has_value());
  return std::move(*g);
}

float& cell(std::vector<float>& f, const LiquidGrid& g, std::size_t x, std::size_t y) {
  // Fields are stored row by row, so cell (x, y) sits at y * width + x.
  return f[y * g.width + x];
}

bool all_zero(const std::vector<float>& f) {
  for (float v : f)
    if (v != 0) return false;
  return true;
}

TEST(LiquidGrid, SidesBelowTwoBecomeTwo) {
  // Both sides are raised to 2, giving 4 cells. col_prev[0] == 1 and row_next[1] == 0 show the
  // neighbour tables wrap: the column before 0 is the last column, and the row after the last is
  // row 0.
  LiquidGrid g = grid(1, 0);
  EXPECT_EQ(g.width, 2u);
  EXPECT_EQ(g.height, 2u);
  EXPECT_EQ(g.dye_a.size(), 4u);
  EXPECT_EQ(g.col_prev[0], 1u);
  EXPECT_EQ(g.row_next[1], 0u);
  EXPECT_EQ(g.gravity_y, 60.0f);
}

TEST(LiquidGrid, SizesWhoseCellsCannotBeHeldAreRefused) {
  // The limit is on the cell count. A product that overflows 64 bits, such as 2^33 x 2^31 = 2^64,
  // must be refused rather than wrap to a small count.
  EXPECT_FALSE(create_liquid_grid(1'000'000'000, 1'000'000'000).has_value());
  // w x h would wrap around 2^64 to a small number.
  EXPECT_FALSE(create_liquid_grid(std::uint64_t{1} << 33, std::uint64_t{1} << 31).has_value());
  EXPECT_FALSE(create_liquid_grid(UINT64_MAX, 2).has_value());
  EXPECT_FALSE(create_liquid_grid(kMaxLiquidCells, 2).has_value());
  EXPECT_TRUE(create_liquid_grid(kMaxLiquidCells / 2, 2).has_value());
}

TEST(LiquidGrid, FreshGridStaysStill) {
  LiquidGrid g = grid(16, 8);
  // One 0.016 step leaves colour_phase at 0.004. The default gravity_y of 60 alone does not set an
  // undyed grid moving.
  step_liquid(g, 0.016f);
  EXPECT_FLOAT_EQ(g.colour_phase, 0.004f);
  for (auto* f : {&g.u, &g.v, &g.dye_a, &g.dye_b, &g.pressure, &g.divergence}) {
    EXPECT_TRUE(all_zero(*f));
  }
  EXPECT_EQ(liquid_mix_ratio(g), 0.0f);
}

TEST(LiquidGrid, SplatWeightsFallToZeroAtTheRim) {
  LiquidGrid g = grid(32, 32);
  // The arguments are kind, x, y, amount and radius. The weight is 1 - distance / radius: 1 at the
  // centre, 1 - 2 / 4 = 0.5 two cells out, and 0 at the rim.
  splat_liquid(g, 0, 10, 10, 1, 4);
  EXPECT_EQ(cell(g.dye_a, g, 10, 10), 1.0f);
  EXPECT_EQ(cell(g.dye_a, g, 14, 10), 0.0f);
  EXPECT_FLOAT_EQ(cell(g.dye_a, g, 12, 10), 0.5f);
  EXPECT_TRUE(all_zero(g.dye_b));
  splat_liquid(g, 1, 3, 3, 2, 4);
  EXPECT_EQ(cell(g.dye_b, g, 3, 3), 2.0f);
  // Any kind but 1 is dye A; a negative amount takes dye away.
  splat_liquid(g, 7, 10, 10, -0.25f, 4);
  EXPECT_EQ(cell(g.dye_a, g, 10, 10), 0.75f);
}

TEST(LiquidGrid, SmallRadiusActsAsHalf) {
  LiquidGrid a = grid(8, 8), b = grid(8, 8);
  // A radius below 0.5 acts as 0.5. Cell 3 lies 0.2 from the centre at 3.2, so its weight is 1 -
  // 0.2 / 0.5 = 0.6.
  splat_liquid(a, 0, 3.2f, 3, 1, 0.1f);
  splat_liquid(b, 0, 3.2f, 3, 1, 0.5f);
  EXPECT_EQ(a.dye_a, b.dye_a);
  EXPECT_FLOAT_EQ(cell(a.dye_a, a, 3, 3), 1 - 0.2f / 0.5f);
}

TEST(LiquidGrid, SplatIsCutAtTheEdgesButTheStepWraps) {
  LiquidGrid g = grid(16, 16);
  // A splat at the corner does not spill past the edges. After steps with gravity toward negative
  // x and y, dye crosses the wrap into cell (15, 15).
  splat_liquid(g, 0, 0, 0, 1, 3);
  for (std::size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(cell(g.dye_a, g, 15, k), 0.0f);
    EXPECT_EQ(cell(g.dye_a, g, k, 15), 0.0f);
  }
  g.gravity_x = -200;
  g.gravity_y = -200;
  for (int s = 0; s < 5; ++s) step_liquid(g, 0.016f);
  EXPECT_GT(cell(g.dye_a, g, 15, 15), 0.0f);
}

TEST(LiquidGrid, FarAwayAndHugeSplatsStayInTheGrid) {
  LiquidGrid g = grid(8, 8);
  // Centres at ±1e30 or NaN reach no cell.
  splat_liquid(g, 0, -1e30f, 4, 1, 4);
  splat_liquid(g, 0, 4, 1e30f, 1, 4);
  splat_liquid(g, 0, NAN, 4, 1, 4);
  EXPECT_TRUE(all_zero(g.dye_a));
  // A radius of 1e30 covers all 64 cells with weight 1 within float precision.
  splat_liquid(g, 0, 4, 4, 1, 1e30f);
  for (float v : g.dye_a) EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST(LiquidGrid, DyeFallsDownAndDecays) {
  LiquidGrid g = grid(32, 32);
  splat_liquid(g, 0, 16, 10, 1, 3);
  // Computes the dye-weighted mean row. Positive gravity_y moves dye toward higher rows, by more
  // than half a row in 20 steps.
  auto centre_y = [&] {
    double mass = 0, moment = 0;
    for (std::size_t y = 0; y < g.height; ++y)
      for (std::size_t x = 0; x < g.width; ++x) {
        mass += cell(g.dye_a, g, x, y);
        moment += cell(g.dye_a, g, x, y) * static_cast<double>(y);
      }
    return moment / mass;
  };
  const double before = centre_y();
  for (int s = 0; s < 20; ++s) step_liquid(g, 0.016f);
  EXPECT_GT(centre_y(), before + 0.5);

  // Without motion the dye only decays, by 0.05 % per step.
  LiquidGrid still = grid(8, 8);
  still.gravity_y = 0;
  splat_liquid(still, 1, 4, 4, 1, 2);
  step_liquid(still, 0.016f);
  EXPECT_EQ(cell(still.dye_b, still, 4, 4), 0.9995f);
}

TEST(LiquidGrid, NanDyeIsResetByTheStep) {
  LiquidGrid g = grid(4, 4);
  g.gravity_y = 0;
  cell(g.dye_a, g, 1, 1) = NAN;
  cell(g.dye_b, g, 2, 2) = -3;
  // Even a step with dt 0 sets NaN and negative dye to 0.
  step_liquid(g, 0);
  for (float v : g.dye_b) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(cell(g.dye_a, g, 1, 1), 0.0f);
}

TEST(LiquidGrid, MixCountsCellsAboveTwoHundredths) {
  LiquidGrid g = grid(4, 4);
  EXPECT_EQ(liquid_mix_ratio(g), 0.0f);
  cell(g.dye_a, g, 0, 0) = 0.5f;
  cell(g.dye_a, g, 1, 0) = 0.5f;
  cell(g.dye_b, g, 1, 0) = 0.5f;
  cell(g.dye_a, g, 2, 0) = 0.5f;
  cell(g.dye_b, g, 2, 0) = 0.02f;  // exactly 0.02 does not count
  cell(g.dye_b, g, 3, 0) = 0.02f;  // nor makes the cell wet
  // A cell is wet when either dye exceeds 0.02, and mixed when both do. Cells 0, 1 and 2 are wet,
  // cell 3 is not, and only cell 1 is mixed, so the ratio is 1 / 3.
  EXPECT_FLOAT_EQ(liquid_mix_ratio(g), 1.0f / 3.0f);
}

TEST(LiquidGrid, SampleWrapsAndInterpolates) {
  LiquidGrid g = grid(4, 2);
  // Each cell holds its own index, so (1, 1) reads 1 * 4 + 1 = 5. At y = 2.5, row 2 wraps to row
  // 0, and the value lies halfway between 0 and 4, giving 2.
  for (std::size_t k = 0; k < g.cells(); ++k) g.scratch1[k] = static_cast<float>(k);
  EXPECT_EQ(sample_liquid_field(g, g.scratch1, 1, 1), 5.0f);
  EXPECT_EQ(sample_liquid_field(g, g.scratch1, 1.5f, 0), 1.5f);
  EXPECT_EQ(sample_liquid_field(g, g.scratch1, -3, 0), 1.0f);    // -3 mod 4 = 1
  EXPECT_EQ(sample_liquid_field(g, g.scratch1, 3.5f, 0), 1.5f);  // between 3 and 0
  EXPECT_EQ(sample_liquid_field(g, g.scratch1, 0, 2.5f), 2.0f);  // rows 0 and 1 mixed
  EXPECT_TRUE(std::isnan(sample_liquid_field(g, g.scratch1, NAN, 0)));
}

// Grids of different sizes and dyes, stepped a few times.
std::vector<LiquidGrid> busy_grids() {
  std::vector<LiquidGrid> grids;
  for (int k = 0; k < 11; ++k) {
    // Widths run from 8 to 58, heights from 30 to 20, and gravity_x from -5 to 5, so every grid
    // evolves differently.
    LiquidGrid g = grid(static_cast<std::uint64_t>(8 + 5 * k), static_cast<std::uint64_t>(30 - k));
    g.gravity_x = static_cast<float>(k) - 5;
    splat_liquid(g, 0, 4 + static_cast<float>(k), 6, 1, 3);
    splat_liquid(g, 1, 8, 10 + static_cast<float>(k % 3), 0.8f, 5);
    grids.push_back(std::move(g));
  }
  return grids;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  // Compares raw bytes, so +0 and -0, or differing NaN bits, count as differences where a float ==
  // would not.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(LiquidGrid, SteppingAllOnThePoolMatchesSteppingInTurn) {
  std::vector<LiquidGrid> expected = busy_grids();
  for (int s = 0; s < 6; ++s)
    for (LiquidGrid& g : expected) step_liquid(g, 0.016f);
  // Pools of 1, 2 and 8 workers must each match the serial run bit for bit, so how grids are
  // shared out must not change any arithmetic.
  for (std::size_t workers : {1u, 2u, 8u}) {
    host::WorkerPool pool(workers);
    std::vector<LiquidGrid> grids = busy_grids();
    for (int s = 0; s < 6; ++s) step_all_liquids(grids, 0.016f, pool);
    for (std::size_t k = 0; k < grids.size(); ++k) {
      EXPECT_TRUE(same_bits(grids[k].dye_a, expected[k].dye_a)) << workers << " " << k;
      EXPECT_TRUE(same_bits(grids[k].dye_b, expected[k].dye_b)) << workers << " " << k;
      EXPECT_TRUE(same_bits(grids[k].u, expected[k].u)) << workers << " " << k;
      EXPECT_TRUE(same_bits(grids[k].v, expected[k].v)) << workers << " " << k;
      EXPECT_EQ(grids[k].colour_phase, expected[k].colour_phase);
    }
  }
  std::vector<LiquidGrid> none;
  // An empty list must go through the shared pool without trouble.
  step_all_liquids(none, 0.016f, host::shared_workers());
}

}  // namespace
}  // namespace kest::sim
