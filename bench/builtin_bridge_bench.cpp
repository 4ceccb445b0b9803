// The bridge by which compiled code calls a builtin that it resolved when
// compiling: a cheap builtin of two number arguments and one of nine, called
// straight through the runtime function as compiled code calls it. Most of
// the time per call is the bridge's own (the lock, the argument list, the
// profiler's entry, the result word).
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

template <std::size_t N>
void call_by_id(benchmark::State& state, kest::BuiltinId id, std::string_view name) {
  install_interpreter();
  std::array<Word, N> args{};
  for (std::size_t i = 0; i < N; ++i) args[i] = JitValue::number(0.25 * (i + 1)).bits();
  const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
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

}  // namespace
