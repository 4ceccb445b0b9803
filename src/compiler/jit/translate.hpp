// Translation of one MIR function into the body of a compiled function.
#pragma once

#include <string>

#include "compiler/jit/jit_compiler.hpp"
#include "compiler/mir.hpp"
#include "compiler/num_types.hpp"

namespace kest::jit {

// What program compilation hands to the translation of one function.
struct TranslationContext {
  const JitCompiler& compiler;  // data objects, runtime imports, compiled functions
  const NumTypes& number_types;
  const std::string& function_name;
};

// Emits the body of `function` into `builder`, which was begun for it.
void translate_function(FunctionBuilder& builder, const MirFunction& function,
                        const TranslationContext& context);

}  // namespace kest::jit
