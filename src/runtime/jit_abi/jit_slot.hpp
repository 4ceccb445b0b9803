// What the compile-and-run driver sets up around compiled code: the
// process-wide interpreter slot (with the argument lists that builtin calls
// reuse), the fatal stop of runtime functions, the reporter of errors that
// become the unit word, and the stack range that the cell collector scans.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/jit_abi/argument_lists.hpp"
#include "runtime/jit_abi/recent_text_cells.hpp"

namespace kest {

class Interpreter;

// Flushes standard output and writes `message` and a newline to standard
// error without allocating: the last words of a run that stops at once.
void write_fatal_line(std::string_view message) noexcept;

// Writes the message and a line break to standard error and stops the process
// at once (no unwinding, no error label, no exit status 1).
[[noreturn]] void jit_fatal(std::string_view message) noexcept;

// The one interpreter that compiled code reaches. Installed once; never
// emptied and never released.
class JitInterpreterSlot {
 public:
  // Installs the interpreter; false (and the argument is released) when one
  // is installed already.
  static bool install(std::unique_ptr<Interpreter> interp) noexcept;
  static bool installed() noexcept;

  // Holds the slot's lock while alive (inside a CompiledCodeScope, which
  // holds it for the whole run, on that scope's thread). Constructing it
  // before installation ends the run with "JIT interpreter not
  // initialized"; on a poisoned lock with "JIT interpreter lock: ...".
  class Access {
   public:
    Access() noexcept;
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    Interpreter& interp() const noexcept { return *interp_; }
    // The slot's spare argument lists, for the builtin bridges.
    SpareArgumentLists& spare_arguments() const noexcept { return *spares_; }
    // The cells that builtins' shared text results went to lately.
    RecentTextCells& recent_text_cells() const noexcept { return *recent_; }

   private:
    Interpreter* interp_;
    SpareArgumentLists* spares_;
    RecentTextCells* recent_;
  };
};

// Errors of builtins and generic operations called from compiled code become
// the unit word; each distinct message is also passed once to the reporter.
// The default reporter prints "error[runtime]: MESSAGE" on standard error.
using JitErrorReporter = void (*)(std::string_view message);
void set_jit_error_reporter(JitErrorReporter reporter) noexcept;
// Passes the message to the reporter unless it was reported before.
void report_jit_error(std::string_view message) noexcept;

// Compiled code runs below the stack position recorded here; while it is set,
// the word arena may reclaim cells that no word on the script thread's stack
// (or in its registers) names. Create one on the driver's stack right before
// calling the compiled entry; it must outlive the call.
// jit_set_stack_base does nothing when a base is set already.
void jit_set_stack_base(const void* base) noexcept;
void jit_clear_stack_base() noexcept;
// Records its own address as the stack base for its lifetime, and holds the
// interpreter slot's lock when the slot is installed.
class CompiledCodeScope {
 public:
  CompiledCodeScope() noexcept;
  ~CompiledCodeScope();
  CompiledCodeScope(const CompiledCodeScope&) = delete;
  CompiledCodeScope& operator=(const CompiledCodeScope&) = delete;

 private:
  bool owner_ = false;  // false inside an outer scope, which keeps its base
  bool own_slot_ = false;  // holds the interpreter slot's lock for the run
};

}  // namespace kest
