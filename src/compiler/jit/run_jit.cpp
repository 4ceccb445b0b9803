#include "compiler/jit/run_jit.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "builtins/registry.hpp"
#include "compiler/jit/compile_program.hpp"
#include "compiler/lower_program.hpp"
#include "compiler/worker_threads.hpp"
#include "runtime/host_io.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_slot.hpp"

namespace kest {
namespace {

// Calls the entry's caller, which passes unit words for any parameters.
void call_entry(const jit::JitCompiler& compiler) {
  if (!compiler.entry_thunk) return;  // not compiled: nothing runs
  const void* code = compiler.module.function_address(*compiler.entry_thunk);
  auto entry = reinterpret_cast<std::uint64_t (*)()>(const_cast<void*>(code));
  CompiledCodeScope scope;  // the collector scans the stack below here
  (void)entry();
}

}  // namespace

namespace {

// Smaller programs are lowered before the interpreter registers them: a
// thread would cost more than it saves.
constexpr std::ptrdiff_t kFunctionsForLoweringThread = 16;

// Everything after lowering; `lower` hands over the program's MIR once the
// interpreter has registered `items` (it may still be lowering until then),
// and `types`, when given, its number types (compile_program's types source).
template <class Lower>
RunOutcome compile_and_run(Lower&& lower, const jit::TypesSource* types, std::vector<Item>& items,
                           std::optional<std::string> base_dir) {
  jit::JitCompiler compiler = jit::make_jit_compiler();

  auto interp = std::make_unique<Interpreter>(&builtins::library());
  interp->base_dir = std::move(base_dir);
  std::optional<std::string> error = interp->register_program(items);
  MirProgram& program = lower();
  if (error) return RunOutcome::program_error(std::move(*error));
  std::vector<Item>().swap(items);  // the interpreter keeps its own copies
  // Calls of the program's own names keep going to the dispatcher, which
  // tries functions before builtins and constructors after them.
  for (const auto& entry : interp->functions) compiler.program_names.insert(entry.first);
  for (const auto& entry : interp->structs) compiler.program_names.insert(entry.first);
  for (const auto& entry : interp->variants) compiler.program_names.insert(entry.first);
  JitInterpreterSlot::install(std::move(interp));

  if (types != nullptr)
    jit::compile_program(compiler, std::move(program.functions), *types);
  else
    jit::compile_program(compiler, std::move(program.functions));
  program = MirProgram{};  // what is left of the MIR is not needed to run
  call_entry(compiler);
  // Output that standard output refused may still wait in its buffer: a
  // failure to write it is as fatal as one seen while printing.
  if (std::fflush(stdout) != 0) {
    jit_fatal(fmt::format("failed printing to stdout: {}", os_error_text(errno)));
  }
  return RunOutcome::success();
}

}  // namespace

RunOutcome run_jit(MirProgram program, std::vector<Item> items,
                   std::optional<std::string> base_dir) {
  return compile_and_run([&]() -> MirProgram& { return program; }, nullptr, items,
                         std::move(base_dir));
}

RunOutcome lower_and_run_jit(std::vector<Item> items, const std::optional<std::string>& entry,
                             std::optional<std::string> base_dir) {
  const auto functions = std::count_if(items.begin(), items.end(),
                                       [](const Item& item) { return item.is<item::Fn>(); });
  if (functions < kFunctionsForLoweringThread) {
    MirProgram program = lower_program(items, entry);
    return run_jit(std::move(program), std::move(items), std::move(base_dir));
  }
  // The lowering thread reads the items, and then finds the number types
  // while the compile path makes its declarations (both only read the MIR).
  MirProgram program;
  NumTypes types;
  std::exception_ptr lowering_failure, inference_failure;
  std::latch lowered(1);
  auto lower_and_infer = [&] {
    try {
      program = lower_program(items, entry);
    } catch (...) {
      lowering_failure = std::current_exception();
    }
    lowered.count_down();
    if (lowering_failure) return;
    try {
      types = jit::infer_program_types(program.functions);
    } catch (...) {
      inference_failure = std::current_exception();
    }
  };
  std::jthread lowering = start_or_run(lower_and_infer);
  auto lowered_program = [&]() -> MirProgram& {
    lowered.wait();
    if (lowering_failure) {
      if (lowering.joinable()) lowering.join();
      std::rethrow_exception(lowering_failure);
    }
    return program;
  };
  const jit::TypesSource inferred_types = [&] {
    if (lowering.joinable()) lowering.join();
    if (inference_failure) std::rethrow_exception(inference_failure);
    return std::move(types);
  };
  return compile_and_run(lowered_program, &inferred_types, items, std::move(base_dir));
}

}  // namespace kest
