// The runtime side of compiled list and number-builtin code, per call: an
// item read, an in-place item change, a push, and min on two numbers. Each
// runs below a CompiledCodeScope, as compiled code does, so the cell arena
// takes no lock. (Compiled code reads and changes number items inline; these
// are the paths it falls back to.)
#include <benchmark/benchmark.h>

#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/number_ops.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"

namespace {

using kest::JitValue;
using kest::Word;

Word number(double d) { return JitValue::number(d).bits(); }

Word list_of(int n) {
  kest::ValueList items;
  for (int i = 0; i < n; ++i) items.push_back(kest::Value::number(i));
  return JitValue::encode(kest::Value::list(std::move(items))).bits();
}

void BM_ListGet(benchmark::State& state) {
  kest::CompiledCodeScope scope;
  Word list = list_of(64);
  double i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kest::kest_list_get(list, number(i)));
    i = i < 63 ? i + 1 : 0;
  }
}
BENCHMARK(BM_ListGet);

void BM_ListGetMissing(benchmark::State& state) {
  kest::CompiledCodeScope scope;
  Word list = list_of(4);
  for (auto _ : state) benchmark::DoNotOptimize(kest::kest_list_get(list, number(99)));
}
BENCHMARK(BM_ListGetMissing);

void BM_ListSetInPlace(benchmark::State& state) {
  kest::CompiledCodeScope scope;
  Word list = list_of(64);
  double i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kest::kest_list_set_in_place(list, number(i), number(i * 2)));
    i = i < 63 ? i + 1 : 0;
  }
}
BENCHMARK(BM_ListSetInPlace);

void BM_ListPush(benchmark::State& state) {
  kest::CompiledCodeScope scope;
  for (auto _ : state) {
    Word list = kest::kest_list_new();
    for (int i = 0; i < 1000; ++i) list = kest::kest_list_push(list, number(i));
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ListPush);

void BM_NumberMin(benchmark::State& state) {
  const auto op = static_cast<std::uint64_t>(kest::NumberOp::Min);
  double a = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(kest::kest_number_op2(op, number(a), number(2)));
  }
}
BENCHMARK(BM_NumberMin);

}  // namespace
