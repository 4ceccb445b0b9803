// Cells of compiled code under a frame loop: each iteration makes texts and
// lists and drops them, as a script's frame does. With reclamation the live
// cell count and the resident memory stay flat however many iterations run.
// Counters: live cells and slabs at the end, the peak of live cells, the
// collections run, and resident memory (MiB) before and after.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"

namespace {

using kest::JitValue;
using kest::Word;

double resident_mib() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    long size = 0;
    if (std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(f);
  }
  return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

Word number(double d) { return JitValue::number(d).bits(); }

// One frame: a text constant, a concatenation, a two-element list, a read.
__attribute__((noinline)) Word frame(Word kept, Word label, int i) {
  Word s = kest::kest_str_concat(label, number(i));
  Word l = kest::kest_list_push(kest::kest_list_new(), s);
  l = kest::kest_list_push(l, kept);
  return kest::kest_list_get(l, number(0));
}

__attribute__((noinline)) void run_frames(benchmark::State& state, std::size_t& peak) {
  Word label = kest::make_constant_text("frame ").bits();
  Word kept = kest::kest_list_push(JitValue::kUnitBits, number(1));
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < frames; ++i) {
      benchmark::DoNotOptimize(frame(kept, label, i));
      if (i % 9973 == 0) peak = std::max(peak, kest::cells::stats().live);
    }
  }
  benchmark::DoNotOptimize(kept);
}

void BM_FrameLoopCells(benchmark::State& state) {
  double rss_before = resident_mib();
  std::size_t collections = kest::cells::stats().collections;
  std::size_t peak = 0;
  kest::CompiledCodeScope scope;  // compiled code runs below this frame
  run_frames(state, peak);
  kest::CellStats stats = kest::cells::stats();
  state.counters["live_cells"] = static_cast<double>(stats.live);
  state.counters["peak_live"] = static_cast<double>(peak);
  state.counters["slabs"] = static_cast<double>(stats.slabs);
  state.counters["collections"] = static_cast<double>(stats.collections - collections);
  state.counters["rss_before_mib"] = rss_before;
  state.counters["rss_after_mib"] = resident_mib();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameLoopCells)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeText(benchmark::State& state) {
  kest::Value text = kest::Value::str("a short text");
  kest::CompiledCodeScope scope;
  for (auto _ : state) {
    kest::cells::safe_point();  // where compiled code's runtime calls may collect
    JitValue w = JitValue::encode(text);
    benchmark::DoNotOptimize(JitValue::decode(w));
  }
}
BENCHMARK(BM_EncodeDecodeText);

void BM_DecodeNumber(benchmark::State& state) {
  double d = 1.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(JitValue::decode(JitValue::number(d)));
  }
}
BENCHMARK(BM_DecodeNumber);

}  // namespace
