// The bridge by which compiled code calls a builtin that it resolved when
// compiling: a cheap builtin of two number arguments and one of nine, called
// straight through the runtime function as compiled code calls it. Most of
// the time per call is the bridge's own (the lock, the argument list, the
// profiler's entry, the result word). Then an update that copies a shared
// list, through the bridge and as the interpreter calls it: there the copy
// is the work, and the two should cost alike.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string_view>

#include "builtins/names.hpp"
#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"

namespace {

using kest::JitValue;
using kest::Word;

void install_interpreter() {
  if (!kest::JitInterpreterSlot::installed())
    kest::JitInterpreterSlot::install(
        std::make_unique<kest::Interpreter>(&kest::builtins::library()));
}

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <std::size_t N>
void call_by_id(benchmark::State& state, kest::BuiltinId id, std::string_view name) {
  install_interpreter();
  std::array<Word, N> args{};
  for (std::size_t i = 0; i < N; ++i) args[i] = JitValue::number(0.25 * (i + 1)).bits();
  for (auto _ : state) {
    args[0] = JitValue::number(static_cast<double>(state.iterations() % 97)).bits();
    benchmark::DoNotOptimize(kest::kest_builtin_id(static_cast<std::uint16_t>(id), 0,
                                                   address(name.data()), name.size(),
                                                   address(args.data()), N));
  }
}

void BM_BuiltinBridgeNoise2(benchmark::State& state) {
  call_by_id<2>(state, kest::BuiltinId::noise2, "noise2");
}
BENCHMARK(BM_BuiltinBridgeNoise2);

void BM_BuiltinBridgeMaxOfNine(benchmark::State& state) {
  call_by_id<9>(state, kest::BuiltinId::max, "max");
}
BENCHMARK(BM_BuiltinBridgeMaxOfNine);

// list_set on a list of this many numbers that another holder keeps.
constexpr int kSharedItems = 5000;

kest::Value numbers(int n) {
  kest::ValueList items;
  for (int i = 0; i < n; ++i) items.push_back(kest::Value::number(i % 7));
  return kest::Value::list(std::move(items));
}

// Runs below the benchmark's CompiledCodeScope, as compiled code runs below
// the driver: the collector looks for words only between here and the scope.
__attribute__((noinline)) void set_items_of_shared_list(benchmark::State& state) {
  // Marked shared, as a list word that the caller still holds is.
  const Word list = kest::kest_share(JitValue::encode(numbers(kSharedItems)).bits());
  constexpr std::string_view name = "list_set";
  const auto id = static_cast<std::uint16_t>(kest::BuiltinId::list_set);
  std::array<Word, 3> args{list, 0, 0};
  int i = 0;
  for (auto _ : state) {
    args[1] = args[2] = JitValue::number(i).bits();
    benchmark::DoNotOptimize(
        kest::kest_builtin_id(id, 0, address(name.data()), name.size(), address(args.data()), 3));
    i = (i + 1) % kSharedItems;
  }
}

void BM_BuiltinBridgeListSetShared(benchmark::State& state) {
  install_interpreter();
  kest::CompiledCodeScope scope;  // the dropped copies are collected as in compiled code
  set_items_of_shared_list(state);
  state.SetItemsProcessed(state.iterations() * kSharedItems);
}
BENCHMARK(BM_BuiltinBridgeListSetShared);

void BM_InterpreterListSetShared(benchmark::State& state) {
  kest::Interpreter in(&kest::builtins::library());
  const kest::Value list = numbers(kSharedItems);
  int i = 0;
  for (auto _ : state) {
    kest::ValueList args = {list, kest::Value::number(i), kest::Value::number(i)};
    benchmark::DoNotOptimize(
        kest::builtins::call_builtin(in, kest::BuiltinId::list_set, 0, "list_set", args));
    i = (i + 1) % kSharedItems;
  }
  state.SetItemsProcessed(state.iterations() * kSharedItems);
}
BENCHMARK(BM_InterpreterListSetShared);

}  // namespace
