// The usual registration of a raster benchmark: run with 1, 2 and 8 workers,
// timed in milliseconds of wall time, with the CPU time of every thread beside
// it.
#pragma once

#include <benchmark/benchmark.h>

namespace kest::bench {

inline void by_workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace kest::bench
