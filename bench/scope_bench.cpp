// The persistent scope map against the naive representation, a hash map from
// name text to value copied whenever a scope is entered. The argument is the
// number of variables in the scope; Time is ns per operation.
//
// Also closures made in a loop body beside that many variables: what making
// one costs when it keeps only the names its body reads.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/scope.hpp"
#include "runtime/symbol.hpp"
#include "runtime/value.hpp"
#include "syntax/parser.hpp"

namespace {

using kest::ScopeMap;
using kest::Symbol;
using kest::Value;
using NaiveScope = std::unordered_map<std::string, Value>;

std::vector<std::string> names(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back("var_" + std::to_string(i));
  return out;
}

// Mostly numbers, every fifth variable a text, as in a typical script.
Value value_for(int i) {
  return i % 5 == 0 ? Value::str("text value " + std::to_string(i)) : Value::number(i);
}

struct Fixture {
  std::vector<std::string> texts;
  std::vector<Symbol> symbols;
  ScopeMap scope;
  NaiveScope naive;

  explicit Fixture(int count) : texts(names(count)) {
    for (int i = 0; i < count; ++i) {
      symbols.push_back(kest::intern(texts[i]));
      scope.insert(symbols[i], value_for(i));
      naive.emplace(texts[i], value_for(i));
    }
  }
};

// (a) One pass of a for loop: copy the scope, bind the loop variable in the copy.
void BM_ForPassScopeMap(benchmark::State& state) {
  const Fixture f(static_cast<int>(state.range(0)));
  const Symbol loop_var = kest::intern("loop_i");
  double i = 0;
  for (auto _ : state) {
    ScopeMap pass = f.scope;
    pass.insert(loop_var, Value::number(i++));
    benchmark::DoNotOptimize(pass.size());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ForPassNaive(benchmark::State& state) {
  const Fixture f(static_cast<int>(state.range(0)));
  const std::string loop_var = "loop_i";
  double i = 0;
  for (auto _ : state) {
    NaiveScope pass = f.naive;
    pass.insert_or_assign(loop_var, Value::number(i++));
    benchmark::DoNotOptimize(pass.size());
  }
  state.SetItemsProcessed(state.iterations());
}

// (b) Reading a variable: the names of the scope in turn.
void BM_FindScopeMap(benchmark::State& state) {
  const Fixture f(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.scope.find(f.symbols[i]));
    if (++i == f.symbols.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindNaive(benchmark::State& state) {
  const Fixture f(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.naive.find(f.texts[i]));
    if (++i == f.texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// (c) A while loop rebinding a variable of a scope that nothing else holds.
void BM_RebindInPlaceScopeMap(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  const Symbol counter = f.symbols[f.symbols.size() / 2];
  double i = 0;
  for (auto _ : state) {
    f.scope.insert(counter, Value::number(i++));
  }
  benchmark::DoNotOptimize(f.scope.find(counter));
  state.SetItemsProcessed(state.iterations());
}

void BM_RebindInPlaceNaive(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  const std::string counter = f.texts[f.texts.size() / 2];
  double i = 0;
  for (auto _ : state) {
    f.naive.insert_or_assign(counter, Value::number(i++));
  }
  benchmark::DoNotOptimize(f.naive.find(counter));
  state.SetItemsProcessed(state.iterations());
}

// (d) A while loop that rebinds a closure of one read name, 1,000 passes per
// iteration, in a body that also binds the given number of other variables.
void BM_ClosureRebindLoop(benchmark::State& state) {
  std::string source = "bind start = do {\n";
  for (int i = 0; i < state.range(0); ++i)
    source += "  bind var_" + std::to_string(i) + " = \"text " + std::to_string(i) + "\"\n";
  source += "  bind i = 0\n  while i < 1000 { bind f = |a| a + i  bind i = i + 1 }\n}\n";
  kest::ParseResult parsed = kest::parse_source(source);
  kest::Interpreter in(&kest::builtins::library());
  if (!parsed.ok() || in.register_program(parsed.items) || in.bindings.find("start") == nullptr) {
    state.SkipWithError("the script does not run");
    return;
  }
  const kest::Expr& entry = *in.bindings.find("start");
  for (auto _ : state) {
    ScopeMap scope = in.globals;
    benchmark::DoNotOptimize(in.eval(entry, scope).ok());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_ForPassScopeMap)->Arg(50)->Iterations(1'000'000);
BENCHMARK(BM_ForPassNaive)->Arg(50)->Iterations(1'000'000);
BENCHMARK(BM_ForPassScopeMap)->Arg(5)->Arg(500);
BENCHMARK(BM_ForPassNaive)->Arg(5)->Arg(500);
BENCHMARK(BM_FindScopeMap)->Arg(5)->Arg(50)->Arg(500);
BENCHMARK(BM_FindNaive)->Arg(5)->Arg(50)->Arg(500);
BENCHMARK(BM_RebindInPlaceScopeMap)->Arg(5)->Arg(50)->Arg(500);
BENCHMARK(BM_RebindInPlaceNaive)->Arg(5)->Arg(50)->Arg(500);
BENCHMARK(BM_ClosureRebindLoop)->Arg(5)->Arg(50);

}  // namespace
