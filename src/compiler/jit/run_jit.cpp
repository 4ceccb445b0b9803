#include "compiler/jit/run_jit.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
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
// interpreter has registered `items` (it may still be lowering until then).
template <class Lower>
RunOutcome compile_and_run(Lower&& lower, std::vector<Item>& items,
                           std::optional<std::string> base_dir) {
  jit::JitCompiler compiler = jit::make_jit_compiler();

  auto interp = std::make_unique<Interpreter>(&builtins::library());
  interp->base_dir = std::move(base_dir);
  std::optional<std::string> error = interp->register_program(items);
  MirProgram program = lower();
  if (error) return RunOutcome::program_error(std::move(*error));
  std::vector<Item>().swap(items);  // the interpreter keeps its own copies
  // Calls of the program's own names keep going to the dispatcher, which
  // tries functions before builtins and constructors after them.
  for (const auto& entry : interp->functions) compiler.program_names.insert(entry.first);
  for (const auto& entry : interp->structs) compiler.program_names.insert(entry.first);
  for (const auto& entry : interp->variants) compiler.program_names.insert(entry.first);
  JitInterpreterSlot::install(std::move(interp));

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
  return compile_and_run([&] { return std::move(program); }, items, std::move(base_dir));
}

RunOutcome lower_and_run_jit(std::vector<Item> items, const std::optional<std::string>& entry,
                             std::optional<std::string> base_dir) {
  const auto functions = std::count_if(items.begin(), items.end(),
                                       [](const Item& item) { return item.is<item::Fn>(); });
  if (functions < kFunctionsForLoweringThread) {
    MirProgram program = lower_program(items, entry);
    return run_jit(std::move(program), std::move(items), std::move(base_dir));
  }
  // Both only read the items.
  MirProgram program;
  std::exception_ptr failure;
  auto lower = [&] {
    try {
      program = lower_program(items, entry);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::jthread lowering = start_or_run(lower);
  auto lowered = [&] {
    if (lowering.joinable()) lowering.join();
    if (failure) std::rethrow_exception(failure);
    return std::move(program);
  };
  return compile_and_run(lowered, items, std::move(base_dir));
}

}  // namespace kest
