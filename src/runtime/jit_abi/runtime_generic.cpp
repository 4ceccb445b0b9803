// Generic operations on words: arithmetic through the interpreter's
// operators, equality and ordering, truth.
#include <cmath>

#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_guard.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/runtime_support.hpp"

namespace kest {
namespace {

// After the caller's safe point.
Word evaluate(InfixOp op, Word a, Word b) noexcept {
  return guarded([&] {
    JitInterpreterSlot::Access lock;
    Value left = decode_word(a);
    Value right = decode_word(b);
    return word_of_result(binary_op(op, std::move(left), std::move(right)));
  });
}

Word arithmetic(InfixOp op, Word a, Word b) noexcept {
  cells::safe_point(a, b);
  return evaluate(op, a, b);
}

// Equality as compiled code sees it: by the kind of the left side; lists,
// ok and error values are never equal, not even to themselves.
bool words_equal(Word a, Word b) {
  // Two texts are compared where they lie.
  std::string_view left_text, right_text;
  if (text_of_word(a, left_text) && text_of_word(b, right_text)) return left_text == right_text;
  Value left = decode_word(a);
  Value right = decode_word(b);
  switch (left.kind()) {
    case ValueKind::Str:
      return right.is_str() && right.text() == left.text();
    case ValueKind::Number:
      return right.is_number() && std::fabs(left.num() - right.num()) < 1e-12;
    case ValueKind::Bool:
      return right.is(ValueKind::Bool) && right.truth() == left.truth();
    case ValueKind::Unit:
      return right.is(ValueKind::Unit);
    default:
      return false;
  }
}

// Ordering: numbers only; texts are not converted.
template <class Compare>
Word ordered(Word a, Word b, Compare compare) noexcept {
  return guarded([&] {
    Value left = decode_word(a);
    Value right = decode_word(b);
    return truth_word(left.is_number() && right.is_number() && compare(left.num(), right.num()));
  });
}

bool truthy(const Value& v) {
  JitInterpreterSlot::Access lock;
  return v.is_truthy();
}

}  // namespace

Word kest_add(Word a, Word b) noexcept {
  cells::safe_point(a, b);
  // A text on the left is followed by the right side's display form; built
  // here without the copies that going through values would make.
  std::string_view head;
  if (text_of_word(a, head)) return guarded([&] { return append_display(head, b); });
  return evaluate(InfixOp::Add, a, b);
}
Word kest_sub(Word a, Word b) noexcept { return arithmetic(InfixOp::Sub, a, b); }
Word kest_mul(Word a, Word b) noexcept { return arithmetic(InfixOp::Mul, a, b); }
Word kest_div(Word a, Word b) noexcept { return arithmetic(InfixOp::Div, a, b); }
Word kest_rem(Word a, Word b) noexcept { return arithmetic(InfixOp::Rem, a, b); }

Word kest_neg(Word a, Word /*ignored*/) noexcept {
  cells::safe_point(a);
  return guarded([&] {
    JitInterpreterSlot::Access lock;
    return word_of_result(binary_op(InfixOp::Sub, Value::number(0), decode_word(a)));
  });
}

Word kest_eq(Word a, Word b) noexcept {
  return guarded([&] { return truth_word(words_equal(a, b)); });
}
Word kest_ne(Word a, Word b) noexcept {
  return guarded([&] { return truth_word(!words_equal(a, b)); });
}
Word kest_lt(Word a, Word b) noexcept {
  return ordered(a, b, [](double x, double y) { return x < y; });
}
Word kest_le(Word a, Word b) noexcept {
  return ordered(a, b, [](double x, double y) { return x <= y; });
}
Word kest_gt(Word a, Word b) noexcept {
  return ordered(a, b, [](double x, double y) { return x > y; });
}
Word kest_ge(Word a, Word b) noexcept {
  return ordered(a, b, [](double x, double y) { return x >= y; });
}

Word kest_and(Word a, Word b) noexcept {
  return guarded([&] {
    Value left = decode_word(a);
    if (!truthy(left)) return truth_word(false);
    return truth_word(truthy(decode_word(b)));
  });
}

Word kest_or(Word a, Word b) noexcept {
  return guarded([&] {
    Value left = decode_word(a);
    if (truthy(left)) return truth_word(true);
    return truth_word(truthy(decode_word(b)));
  });
}

Word kest_not(Word a) noexcept {
  return guarded([&] { return truth_word(!truthy(decode_word(a))); });
}

Word kest_bool_to_u64(std::uint64_t x) noexcept { return truth_word(x != 0); }

}  // namespace kest
