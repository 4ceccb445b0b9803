// Word locals held as bits in floating-point registers. A local that only
// arithmetic operators and number constants write mostly holds numbers:
// keeping its word's bits next to the arithmetic saves the moves between
// the register files, and its test for a number needs no move either.
#include <bit>

#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

}  // namespace

// The greatest set of created word locals whose every write is an
// arithmetic operator, a number constant or a copy of a local of the set,
// a double or an integer.
void Translator::plan_word_bits() {
  const std::size_t n = repr_.size();
  std::vector<std::uint8_t> bits(n, 0);
  for (LocalId x = f_.arity + 1; x < n; ++x)
    bits[x] = repr_[x] == Repr::Word && !is_truth(MirOperand::local(x));
  auto source_ok = [&](const MirOperand& o) {
    if (o.is<mir::Int>() || o.is<mir::Number>()) return true;
    const auto* l = o.get_if<mir::Local>();
    return l != nullptr && l->id < n && (bits[l->id] != 0 || repr_[l->id] == Repr::Double);
  };
  auto write_ok = [&](const MirStatement& s) {
    if (const auto* k = s.get_if<mir::Binary>()) return k->op <= BinOpKind::Rem;
    if (const auto* k = s.get_if<mir::Copy>()) return source_ok(k->value);
    return s.is<mir::Declare>();
  };
  bool removed = true;
  while (removed) {
    removed = false;
    for (const MirBlock& block : f_.blocks) {
      for (const MirStatement& s : block.statements) {
        if (s.is<mir::Declare>() || s.dest >= n || bits[s.dest] == 0 || write_ok(s)) continue;
        bits[s.dest] = 0;
        removed = true;
      }
    }
  }
  for (LocalId x = 0; x < n; ++x) {
    if (bits[x] != 0) repr_[x] = Repr::Bits;
  }
}

void Translator::jump_unless_number_bits(const x86::Xmm& bits, asmjit::Label slow,
                                         bool nan_to_slow) {
  if (nan_to_slow) {
    // Below the first tagged number: a number word. At or above it, or
    // unordered (a NaN, tagged or not): `slow`, in one branch.
    cc_.ucomisd(tag_limit(), bits);
    cc_.jbe(slow);
    return;
  }
  // Ordered and below the first tagged number: a number word. At or above
  // it: tagged. Unordered: a NaN, tagged when its sign bit is clear.
  asmjit::Label nan = b_.new_block(), number = b_.new_block();
  cc_.ucomisd(bits, tag_limit());
  cc_.jae(slow);
  cc_.jp(nan);
  cold([&] {
    b_.switch_to(nan);
    jump_unless_number(b_.f64_to_bits(bits), slow);
    cc_.jmp(number);
  });
  b_.switch_to(number);
}

// Loaded once on entry: the tests of hot loops then read no memory.
const x86::Xmm& Translator::tag_limit() {
  if (!tag_limit_.isValid()) {
    tag_limit_ = cc_.newXmmSd();
    asmjit::BaseNode* here = cc_.cursor();
    cc_.setCursor(entry_end_);
    cc_.movsd(tag_limit_, b_.fconst_mem(kFirstTaggedNumber));
    entry_end_ = cc_.cursor();
    cc_.setCursor(here);
  }
  return tag_limit_;
}

// In a fast copy, a local found a number word earlier on its path is not
// tested again, and a failed test that may leave for the generic copy
// does, after which the local is known.
x86::Xmm Translator::tested_bits(const MirOperand& o, asmjit::Label slow, bool nan_to_slow) {
  if (is_number_word_for_sure(o)) return operand_to_double(o);
  const auto* l = o.get_if<mir::Local>();
  if (l != nullptr && l->id < forwarded_.size() && forwarded_[l->id] != 0 && values_[l->id] &&
      values_[l->id]->number)
    return values_[l->id]->xmm;
  const bool known = fast_ && l != nullptr && fast_numbers_.count(l->id) != 0;
  const bool bail = !known && can_bail();
  if (bail) {
    slow = bail_;
    ++bails_;
    if (l != nullptr) fast_numbers_.insert(l->id);
  } else if (!known) {
    rejoined_ = true;
    ++slow_jumps_;
  }
  if (l != nullptr) {
    Val v = local_value(l->id);
    if (v.repr == Repr::Bits || v.repr == Repr::Double) {
      if (!known) jump_unless_number_bits(v.xmm, slow, nan_to_slow);
      return v.xmm;
    }
  }
  x86::Gp word = operand_to_word(o);
  if (!known) jump_unless_number(word, slow);
  return b_.bits_to_f64(word);
}

}  // namespace kest::jit
