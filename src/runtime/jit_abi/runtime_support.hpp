// Shared steps of the runtime functions: reading and making words, and
// turning the result of an interpreter operation into a word.
#pragma once

#include <string_view>

#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"
#include "runtime/value.hpp"

namespace kest {

inline Value decode_word(Word w) { return JitValue::decode(JitValue(w)); }
inline Word encode_word(const Value& v) { return JitValue::encode(v).bits(); }
inline Word truth_word(bool b) { return JitValue::boolean(b).bits(); }
inline constexpr Word kUnitWord = JitValue::kUnitBits;

// The word of a successful result; an error is reported once and gives unit.
Word word_of_result(EvalResult result);

// The `length` bytes at `address` when they are valid UTF-8, else "".
std::string_view utf8_at(std::uint64_t address, std::uint64_t length);
bool is_valid_utf8(std::string_view bytes);

}  // namespace kest
