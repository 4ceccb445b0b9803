// Program compilation: which functions become machine code, the data
// objects of the texts that compiled code needs, the translation of every
// compiled function and the entry's call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/jit/jit_compiler.hpp"
#include "compiler/mir.hpp"
#include "compiler/num_types.hpp"

namespace kest::jit {

// Functions with more MIR statements than the limit run in the interpreter,
// unless they are named "main" or "__main__".
inline constexpr std::uint64_t kDefaultStatementLimit = 6000;

// The limit a KEST_JIT_MAXSTMTS setting gives: an optional '+' and decimal
// digits that fit 64 bits unsigned; anything else, or none, gives 6000.
std::uint64_t parse_statement_limit(std::optional<std::string_view> setting);
std::uint64_t read_statement_limit();

// Statements summed over all blocks (terminators do not count).
std::uint64_t statement_count(const MirFunction& function);
bool is_compiled(const MirFunction& function, std::uint64_t limit);

// The entry among the functions in program order: the first named "main",
// "start", "__main__" or "เริ่ม", else the first; none for an empty list or
// an empty name.
std::optional<std::string> choose_entry(const std::vector<std::string>& function_names);

// The code generator set up for the host with the five settings of the
// compile path and every runtime function registered.
JitCompiler make_jit_compiler();

// The most threads that compile one program.
inline constexpr unsigned kMaxCompileThreads = 8;

// Compiles the program into `compiler`'s module. Every failure is fatal.
// `program_names` may already hold the names the interpreter registered; the
// program's functions are added to it. Afterwards `function_names` lists
// every function, `function_ids` the
// compiled ones, and `entry_thunk` calls the chosen entry when it was
// compiled. The statement limit defaults to read_statement_limit().
// Functions are translated and become machine code on `threads` threads (0:
// one per processor for programs large enough; at most kMaxCompileThreads
// and never more than the functions), each as soon as it is
// translated; the code is the same whatever the number of threads. Callees
// come before callers where the calls allow, so that most calls go straight
// to the callee's code.
void compile_program(JitCompiler& compiler, const std::vector<MirFunction>& functions,
                     std::optional<std::uint64_t> statement_limit = std::nullopt,
                     unsigned threads = 0);
// The same, freeing each compiled function's blocks and locals once it is
// translated (its name and arity stay).
void compile_program(JitCompiler& compiler, std::vector<MirFunction>&& functions,
                     std::optional<std::uint64_t> statement_limit = std::nullopt,
                     unsigned threads = 0);

// The number types that compile_program finds for `functions` with the
// statement limit of read_statement_limit().
NumTypes infer_program_types(const std::vector<MirFunction>& functions);

// Where compile_program takes the number types from, with the default
// statement limit: `types` is called once, after the declarations and data
// objects are made and before the first translation, and must return
// infer_program_types(functions); until it returns, others may read the
// functions. Lets the caller find the types on a thread it already has.
using TypesSource = std::function<NumTypes()>;
void compile_program(JitCompiler& compiler, std::vector<MirFunction>&& functions,
                     const TypesSource& types);

// After compile_program: the machine code of a compiled function, or null.
const void* compiled_function(const JitCompiler& compiler, std::string_view name);

}  // namespace kest::jit
