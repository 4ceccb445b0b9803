// The compile path on a generated program of N functions of 20 statements
// each (calls forward to the next function, the last back to the first) and
// an entry that calls them all (or only the first): lowering to MIR, and
// compiling the MIR to machine code. Counters: mir_MiB is the heap that the lowered program
// holds; heap_MiB the most heap in use during one compilation above what was
// in use before it (asmjit's zones included; the executable code itself is
// not heap); code_KiB the machine code.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/jit/compile_program.hpp"
#include "compiler/lower_program.hpp"
#include "compiler/num_types.hpp"
#include "front/flatten.hpp"
#include "heap_meter.hpp"
#include "syntax/entry_names.hpp"
#include "syntax/parser.hpp"

namespace {

// The entry calls every function, or only the first when `entry_calls_all`
// is false (then the entry stays small however many functions there are).
std::string generated_program(int functions, bool entry_calls_all) {
  std::string out;
  for (int f = 0; f < functions; ++f) {
    std::string name = "f" + std::to_string(f);
    std::string next = "f" + std::to_string((f + 1) % functions);
    out += "fn " + name + "(a, b) {\n";
    out += "  bind s = 0\n";
    out += "  bind t = a + b\n";
    out += "  bind u = t * 2\n";
    out += "  if u > 10 { bind s = s + 1 } else { bind s = s - 1 }\n";
    out += "  for k in 0..a { bind s = s + k * b }\n";
    out += "  bind v = s - t\n";
    out += "  bind w = [s, t, u]\n";
    out += "  bind x = len(w)\n";
    out += "  bind y = \"" + name + " \" + x\n";
    out += "  while x > 3 { bind x = x - 1 }\n";
    out += "  bind z = v * 3 + u\n";
    out += "  if z == 7 { println(y) }\n";
    out += "  if a > 0 { bind s = s + " + next + "(a - 1, b) }\n";
    out += "  bind q = s / 2\n";
    out += "  bind r = q % 5\n";
    out += "  if r < 0 { bind r = 0 - r }\n";
    out += "  bind m = min(r, 3)\n";
    out += "  bind n = m + list_get(w, 0)\n";
    out += "  bind o = n * b - a\n";
    out += "  return o + z\n";
    out += "}\n";
  }
  out += "bind start = do {\n  bind total = 0\n";
  for (int f = 0; f < (entry_calls_all ? functions : 1); ++f) {
    out += "  bind total = total + f" + std::to_string(f) + "(1, " + std::to_string(f % 7) + ")\n";
  }
  out += "  println(total)\n}\n";
  return out;
}

std::vector<kest::Item> parsed_items(int functions, bool entry_calls_all = true) {
  kest::ParseResult parsed = kest::parse_source(generated_program(functions, entry_calls_all));
  if (!parsed.ok()) return {};
  return kest::remove_duplicate_definitions(std::move(parsed.items));
}

void BM_LowerProgram(benchmark::State& state) {
  std::vector<kest::Item> items = parsed_items(static_cast<int>(state.range(0)));
  std::optional<std::string> entry = kest::find_entry_binding(items);
  std::size_t heap = 0;
  for (auto _ : state) {
    std::size_t before = kest::bench::heap_in_use();
    kest::MirProgram program = kest::lower_program(items, entry);
    heap = kest::bench::heap_in_use() - before;
    benchmark::DoNotOptimize(program.functions.data());
  }
  state.counters["mir_MiB"] = static_cast<double>(heap) / (1 << 20);
}
BENCHMARK(BM_LowerProgram)->Arg(300)->Unit(benchmark::kMillisecond);

// Number-type inference alone.
void BM_InferNumberTypes(benchmark::State& state) {
  std::vector<kest::Item> items = parsed_items(static_cast<int>(state.range(0)));
  kest::MirProgram program = kest::lower_program(items, kest::find_entry_binding(items));
  for (auto _ : state) {
    kest::NumTypes types = kest::infer_number_types(program.functions);
    benchmark::DoNotOptimize(types.number_locals.size());
  }
}
BENCHMARK(BM_InferNumberTypes)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_CompileProgram(benchmark::State& state) {
  std::vector<kest::Item> items =
      parsed_items(static_cast<int>(state.range(0)), state.range(1) != 0);
  kest::MirProgram program = kest::lower_program(items, kest::find_entry_binding(items));
  std::size_t heap = 0;
  std::size_t code = 0;
  for (auto _ : state) {
    std::size_t before = kest::bench::heap_in_use();
    kest::bench::reset_heap_peak();
    {
      kest::jit::JitCompiler compiler = kest::jit::make_jit_compiler();
      kest::jit::compile_program(compiler, program.functions, kest::jit::kDefaultStatementLimit);
      heap = std::max(heap, kest::bench::heap_peak() - before);
      code = 0;
      for (kest::jit::FuncId id : compiler.module.defined_functions()) {
        code += compiler.module.function_size(id);
      }
    }
  }
  state.counters["heap_MiB"] = static_cast<double>(heap) / (1 << 20);
  state.counters["code_KiB"] = static_cast<double>(code) / 1024;
}
// Arguments: the number of functions; whether the entry calls them all (1)
// or only the first (0).
BENCHMARK(BM_CompileProgram)
    ->ArgNames({"functions", "entry_calls_all"})
    ->ArgsProduct({{100, 300, 900}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
