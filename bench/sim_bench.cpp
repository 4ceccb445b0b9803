// Simulation steps: one 256 x 256 liquid grid, eight such grids stepped all
// at once on 1 and 8 workers (the argument), 1,000 rigid bodies (all pairs
// tested, no broad phase) and one soft ball. Time is wall time per step and
// CPU the CPU time of the whole process, so CPU / Time shows how many workers
// really ran on a machine that others share.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/workers.hpp"
#include "sim/liquid.hpp"
#include "sim/rigid_body.hpp"
#include "sim/soft_body.hpp"

namespace {

using namespace kest::sim;

LiquidGrid poured_grid(int seed) {
  LiquidGrid g = *create_liquid_grid(256, 256);
  splat_liquid(g, 0, 80 + static_cast<float>(seed), 60, 1, 30);
  splat_liquid(g, 1, 170, 90 + static_cast<float>(seed), 1, 30);
  return g;
}

void BM_LiquidStep256(benchmark::State& state) {
  LiquidGrid g = poured_grid(0);
  for (auto _ : state) {
    step_liquid(g, 0.016f);
    benchmark::DoNotOptimize(g.dye_a.data());
  }
  state.counters["cells/s"] = benchmark::Counter(
      256.0 * 256.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LiquidStepAll8x256(benchmark::State& state) {
  kest::host::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  std::vector<LiquidGrid> grids;
  for (int k = 0; k < 8; ++k) grids.push_back(poured_grid(k));
  for (auto _ : state) {
    step_all_liquids(grids, 0.016f, pool);
    benchmark::DoNotOptimize(grids[0].dye_a.data());
  }
  state.counters["grids/s"] = benchmark::Counter(8.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_RigidStep1000(benchmark::State& state) {
  RigidWorld world;
  // A 10 x 10 x 10 lattice of cubes with gaps, so a few pairs touch per step.
  for (int i = 0; i < 1000; ++i) {
    world.bodies.push_back(
        make_rigid_body({static_cast<float>(i % 10) * 1.2f, static_cast<float>(i / 100) * 1.2f,
                         static_cast<float>((i / 10) % 10) * 1.2f},
                        1));
  }
  for (auto _ : state) {
    step_rigid_bodies(world, 0.016f);
    for (RigidBody& b : world.bodies) collide_rigid_floor(b, 0, 0.6f, 0.6f);
    benchmark::DoNotOptimize(world.bodies.data());
  }
}

void BM_SoftBallStep(benchmark::State& state) {
  SoftBody ball = build_soft_ball({0, 0, 0}, 1);
  for (auto _ : state) {
    step_soft_body(ball, {0, 15, 0}, 0.016f);
    set_soft_bounce(ball.particles, 3, 0.5f);
    benchmark::DoNotOptimize(ball.particles.data());
  }
}

}  // namespace

BENCHMARK(BM_LiquidStep256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiquidStepAll8x256)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RigidStep1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftBallStep)->Unit(benchmark::kMicrosecond);
