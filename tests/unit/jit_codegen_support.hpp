// Helpers of the code generator tests: compile a program text or hand-built
// MIR and call its compiled functions directly with value words.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/jit/compile_program.hpp"
#include "mir_test_support.hpp"
#include "runtime/jit_abi/jit_value.hpp"

namespace kest::jit_test {

using Word = std::uint64_t;

// Each of these words can come back from a compiled function, but call and call_entry also return
// kUnit when there is nothing to run, so a test cannot tell a missing function from a unit result
// by the word alone.
inline constexpr Word kUnit = 0x7F00'0000'0000'0000ULL;
inline constexpr Word kFalse = 0x7F01'0000'0000'0000ULL;
inline constexpr Word kTrue = 0x7F02'0000'0000'0000ULL;

// num and dbl reinterpret the 64 bits both ways without any numeric conversion, so dbl(num(1.5))
// gives back exactly 1.5.
inline Word num(double d) { return std::bit_cast<Word>(d); }
inline double dbl(Word w) { return std::bit_cast<double>(w); }
inline Word text(std::string_view t) { return make_constant_text(t).bits(); }
// Decodes the word into a runtime value and renders its display string, which is the form tests
// compare against readable text.
inline std::string display(Word w) { return JitValue::decode(JitValue(w)).to_display_string(); }

// Keeps the MIR functions and the compiler that compiled them in one object, so both share its
// lifetime.
struct Compiled {
  std::vector<MirFunction> functions;
  jit::JitCompiler compiler = jit::make_jit_compiler();

  bool has(const std::string& name) const {
    return jit::compiled_function(compiler, name) != nullptr;
  }

  // Calls a compiled function of up to four parameters.
  Word call(const std::string& name, std::vector<Word> args = {}) const {
    const void* code = jit::compiled_function(compiler, name);
    EXPECT_NE(code, nullptr) << name << " was not compiled";
    // The failure recorded above does not stop the test, so this return avoids jumping through a
    // null pointer.
    if (code == nullptr) return kUnit;
    void* p = const_cast<void*>(code);
    switch (args.size()) {
      case 0:
        return reinterpret_cast<Word (*)()>(p)();
      case 1:
        return reinterpret_cast<Word (*)(Word)>(p)(args[0]);
      case 2:
        return reinterpret_cast<Word (*)(Word, Word)>(p)(args[0], args[1]);
      case 3:
        return reinterpret_cast<Word (*)(Word, Word, Word)>(p)(args[0], args[1], args[2]);
      case 4:
        return reinterpret_cast<Word (*)(Word, Word, Word, Word)>(p)(args[0], args[1], args[2],
                                                                     args[3]);
      default:
        // Five or more arguments fail the test and yield kUnit.
        ADD_FAILURE() << "too many arguments";
        return kUnit;
    }
  }

  // Runs the entry's caller; unit when no entry was compiled.
  Word call_entry() const {
    if (!compiler.entry_thunk) return kUnit;
    // The thunk's address comes from the module, not from compiled_function, because the thunk is
    // looked up by its handle rather than by a name.
    auto p = const_cast<void*>(compiler.module.function_address(*compiler.entry_thunk));
    return reinterpret_cast<Word (*)()>(p)();
  }
};

// `threads`: those that compile the program, 0 for one per processor.
inline std::unique_ptr<Compiled> compile_mir(std::vector<MirFunction> functions,
                                             std::uint64_t limit = jit::kDefaultStatementLimit,
                                             unsigned threads = 0) {
  auto c = std::make_unique<Compiled>();
  // The MIR is moved into the Compiled object before compile_program reads it, so the compiler
  // works on the copy that lives beside it.
  c->functions = std::move(functions);
  jit::compile_program(c->compiler, c->functions, limit, threads);
  return c;
}

inline std::unique_ptr<Compiled> compile_text(const std::string& source,
                                              std::uint64_t limit = jit::kDefaultStatementLimit,
                                              unsigned threads = 0) {
  // Only the lowered functions are kept; the rest of lower_text's result is dropped.
  return compile_mir(mir_test::lower_text(source).functions, limit, threads);
}

// Hand-built MIR.
inline MirOperand local(LocalId id) { return MirOperand::local(id); }
inline MirOperand integer(std::int64_t v) { return MirOperand{mir::Int{v}}; }
inline MirStatement copy(LocalId dest, MirOperand v) { return MirStatement{mir::Copy{v}, dest}; }
inline MirStatement binary(LocalId dest, MirOperand a, BinOpKind op, MirOperand b) {
  return MirStatement{mir::Binary{a, b, op}, dest};
}
inline MirStatement call(LocalId dest, const std::string& callee, std::vector<MirOperand> args) {
  return MirStatement{mir::Call{std::move(args), MirOperand::func(callee)}, dest};
}
// A function of one block ending in Return, with `temps` locals after the parameters.
inline MirFunction straight(const std::string& name, std::uint64_t arity, std::size_t temps,
                            std::vector<MirStatement> statements) {
  MirFunction f = MirFunction::make(name, arity);
  // resize sets locals to exactly temps entries, whatever make created, and the statements replace
  // those of block 0.
  f.locals.resize(temps);
  f.blocks[0].statements = std::move(statements);
  return f;
}

}  // namespace kest::jit_test
