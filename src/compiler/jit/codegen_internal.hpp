// Pieces shared by the files of the code generator (codegen.cpp,
// jit_module.cpp); nothing outside the generator uses them.
#pragma once

#include <fmt/format.h>

#include "compiler/jit/codegen.hpp"

namespace kest::jit::internal {

// Every error of asmjit ends the run at once, with asmjit's description.
class FatalErrorHandler : public asmjit::ErrorHandler {
 public:
  void handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter*) override {
    codegen_fatal(fmt::format("code generation failed: {} ({})", message,
                              asmjit::DebugUtils::errorAsString(err)));
  }
};

inline asmjit::TypeId type_id(ValueType t) {
  return t == ValueType::F64 ? asmjit::TypeId::kFloat64 : asmjit::TypeId::kInt64;
}

inline bool is_wide(const Signature& s) { return s.params.size() > kMaxRegisterArgs; }

// Fills `out` with the machine signature of `s`. FuncSignatureBuilder keeps a
// pointer into itself, so it is filled in place and never copied.
inline void build_signature(const Signature& s, asmjit::FuncSignatureBuilder& out) {
  out.setRet(type_id(s.result));
  if (is_wide(s)) {
    out.addArg(asmjit::TypeId::kIntPtr);
    return;
  }
  for (ValueType p : s.params) out.addArg(type_id(p));
}

// The address a direct call of a function not yet placed is emitted with:
// outside every address space, so no real target looks like it. Placing the
// caller puts the callee's code address in its stead.
inline constexpr std::uint64_t kCallPlaceholder = std::uint64_t{1} << 63;

}  // namespace kest::jit::internal
