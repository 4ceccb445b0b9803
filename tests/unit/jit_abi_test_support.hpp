// Helpers for the runtime-function tests: calls through the registered
// addresses and a readable form of words.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/runtime_symbols.hpp"

namespace kest::jit_test {

using Word = std::uint64_t;

// Calls the runtime function registered under `name` with the given C types.
template <class R, class... A>
R call(std::string_view name, A... args) {
  const RuntimeSymbol* symbol = find_runtime_symbol(name);
  if (symbol == nullptr) {
    ADD_FAILURE() << "no runtime function " << name;
    return R{};
  }
  auto fn = reinterpret_cast<R (*)(A...)>(const_cast<void*>(symbol->address));
  return fn(args...);
}

inline Word w_call(std::string_view name) { return call<Word>(name); }
inline Word w_call(std::string_view name, Word a) { return call<Word>(name, a); }
inline Word w_call(std::string_view name, Word a, Word b) { return call<Word>(name, a, b); }

inline Word num(double d) { return JitValue::number(d).bits(); }
inline Word text(std::string_view s) { return JitValue::encode(Value::str(std::string(s))).bits(); }
inline Word addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// "unit", "false", "true", "num:N" or the decoded value's debug form.
inline std::string show(Word w) {
  if (w == JitValue::kUnitBits) return "unit";
  if (w == JitValue::kFalseBits) return "false";
  if (w == JitValue::kTrueBits) return "true";
  JitValue v(w);
  if (v.is_number())
    return std::isnan(v.as_double()) ? "num:nan" : fmt::format("num:{}", v.as_double());
  return JitValue::decode(v).to_debug_string();
}

inline std::string show_double(double d) { return std::isnan(d) ? "nan" : fmt::format("{}", d); }

// Installs an interpreter in the slot once per process.
inline Interpreter& installed_interpreter() {
  if (!JitInterpreterSlot::installed())
    JitInterpreterSlot::install(std::make_unique<Interpreter>(&builtins::library()));
  JitInterpreterSlot::Access access;
  return access.interp();
}

}  // namespace kest::jit_test
