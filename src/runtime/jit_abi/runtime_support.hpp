// Shared steps of the runtime functions: reading and making words, and
// turning the result of an interpreter operation into a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"
#include "runtime/value.hpp"
#include "syntax/text_forms.hpp"

namespace kest {

inline Value decode_word(Word w) { return JitValue::decode(JitValue(w)); }
inline Word encode_word(const Value& v) { return JitValue::encode(v).bits(); }
// A word's value; a number word is read without a look-up in the cell arena.
inline Value value_of_word(Word w) {
  const JitValue v(w);
  return v.is_number() ? Value::number(v.as_double()) : decode_word(w);
}
inline Word truth_word(bool b) { return JitValue::boolean(b).bits(); }
inline constexpr Word kUnitWord = JitValue::kUnitBits;

// Points `out` at the bytes of a text word (a live text cell or the empty
// text) without copying them; false for any other word. The view lasts
// until the next cell is made.
inline bool text_of_word(Word w, std::string_view& out) {
  JitValue v(w);
  if (v.is_number() || v.tag() != JitValue::kTagText) return false;
  if (v.address() == 0) {
    out = {};
    return true;
  }
  const Value* t = cells::find_text(v.address());
  if (t == nullptr) return false;
  out = t->text();
  return true;
}

// The `Str` that a live text cell holds, or null for any other word (the
// empty text without a cell included).
inline const Value* text_value_of_word(Word w) {
  JitValue v(w);
  if (v.is_number() || v.tag() != JitValue::kTagText || v.address() == 0) return nullptr;
  return cells::find_text(v.address());
}

// A text word of `head` followed by the display form of `w`, built with
// one copy of each part. Past kMaxTextBytes the addition fails as on the
// interpreter path: reported, and the unit word.
inline Word append_display(std::string_view head, Word w) {
  std::string_view tail;
  std::string shown;
  if (!text_of_word(w, tail)) {
    // A number, the usual tail, is shown without making a value of it.
    if (const JitValue v(w); v.is_number())
      append_number_display(shown, v.as_double());
    else
      decode_word(w).fmt_display(shown);
    tail = shown;
  }
  if (head.size() + tail.size() > kMaxTextBytes) {
    report_jit_error(text_too_long_message(head.size(), tail.size()));
    return kUnitWord;
  }
  return JitValue::tagged(JitValue::kTagText, cells::new_text_joined(head, tail)).bits();
}

// What a result holds below its top level, for the collector's count.
enum class ResultParts : std::uint8_t {
  Measured,         // walked for storage that it alone holds
  WithinArguments,  // only values that the call's arguments held: nothing new
};

// The word of a successful result; an error is reported once and gives unit.
Word word_of_result(EvalResult result, ResultParts parts = ResultParts::Measured);

// The `length` bytes at `address` when they are valid UTF-8, else "".
std::string_view utf8_at(std::uint64_t address, std::uint64_t length);

}  // namespace kest
