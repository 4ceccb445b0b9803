// NumberCode: an arithmetic of number literals, names and list items read at
// plain numbers (what the evaluator's number path accepts), flattened into
// steps on a stack for one frame layout, so that the names with slots are
// read straight from the frame's slots. Running it gives what walking the
// tree gives, or gives up (a name unbound, not a number, an item out of
// range), and then the caller walks the tree.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/frame.hpp"
#include "runtime/value.hpp"
#include "syntax/ast.hpp"

namespace kest {

struct NumberCode {
  // Load pushes a leaf; Item replaces the index on top with the list's item;
  // Op combines the two on top; OpLeaf combines the top with a leaf.
  enum class Code : std::uint8_t { Load, Item, Op, OpLeaf };
  // Where a leaf's number is: in the step, in a slot, or by name.
  enum class Leaf : std::uint8_t { Const, Slot, Name };
  struct Step {
    Code code = Code::Load;
    Leaf leaf = Leaf::Const;    // Load, OpLeaf
    InfixOp op = InfixOp::Add;  // Op, OpLeaf
    std::int32_t slot = -1;     // Leaf::Slot; Item: the list's slot, or -1 to read it by `sym`
    Symbol sym = 0;             // Leaf::Name; Item
    double value = 0;           // Leaf::Const
  };
  static constexpr std::size_t kMaxDepth = 16;

  // False when the operation can never be a number tree (it holds a call, a
  // text, ...): the number path gives up at once.
  bool number_shape = true;
  // Kept alive so that no other layout can take its address; null until made.
  std::shared_ptr<const FrameLayout> layout;
  std::vector<Step> steps;  // empty: not made yet, or the tree is too deep: walk it
};

// A code without steps that says whether `b` has the form of an arithmetic
// (or a comparison of two) that the number path may accept.
std::shared_ptr<const NumberCode> number_code_shape(const expr::BinOp& b);

// The code of `b`, an arithmetic (or a comparison of two) that the number
// path just accepted, so that every name in it is interned.
std::shared_ptr<const NumberCode> compile_number_code(const expr::BinOp& b,
                                                      const FrameLayout& layout);

[[gnu::always_inline]] inline const Value* number_code_read(const Frame& frame, std::int32_t slot,
                                                            Symbol sym) {
  return slot >= 0 ? frame.slot_value(slot) : frame.find(sym);
}

[[gnu::always_inline]] inline bool number_code_leaf(const NumberCode::Step& s, const Frame& frame,
                                                    double& out) {
  if (s.leaf == NumberCode::Leaf::Const) {
    out = s.value;
    return true;
  }
  const Value* v = s.leaf == NumberCode::Leaf::Slot ? frame.slot_value(s.slot) : frame.find(s.sym);
  if (v == nullptr || !v->is_number()) return false;
  out = v->num();
  return true;
}

// What number_op computes, a comparison as 1 or 0.
[[gnu::always_inline]] inline double number_code_op(InfixOp op, double a, double b) {
  switch (op) {
    case InfixOp::Add:
      return a + b;
    case InfixOp::Sub:
      return a - b;
    case InfixOp::Mul:
      return a * b;
    case InfixOp::Div:
      return a / b;
    case InfixOp::Rem:
      return std::fmod(a, b);
    case InfixOp::Eq:
      return numbers_equal(a, b) ? 1 : 0;
    case InfixOp::Ne:
      return numbers_equal(a, b) ? 0 : 1;
    case InfixOp::Lt:
      return a < b ? 1 : 0;
    case InfixOp::Gt:
      return a > b ? 1 : 0;
    case InfixOp::Le:
      return a <= b ? 1 : 0;
    case InfixOp::Ge:
      return a >= b ? 1 : 0;
    default:
      return 0;  // never compiled
  }
}

// Runs `code` on `frame`; a comparison at the root gives 1 or 0.
[[gnu::always_inline]] inline bool run_number_code(const NumberCode& code, const Frame& frame,
                                                   double& out) {
  // Most codes are one operation on two leaves (`i + 1`, `i < n`).
  if (code.steps.size() == 2 && code.steps[1].code == NumberCode::Code::OpLeaf &&
      code.steps[0].code == NumberCode::Code::Load) {
    double a = 0, b = 0;
    if (!number_code_leaf(code.steps[0], frame, a) || !number_code_leaf(code.steps[1], frame, b))
      return false;
    out = number_code_op(code.steps[1].op, a, b);
    return true;
  }
  double stack[NumberCode::kMaxDepth];
  std::size_t sp = 0;
  for (const NumberCode::Step& s : code.steps) {
    switch (s.code) {
      case NumberCode::Code::Load:
        if (!number_code_leaf(s, frame, stack[sp])) return false;
        ++sp;
        break;
      case NumberCode::Code::Item: {
        const Value* list = number_code_read(frame, s.slot, s.sym);
        if (list == nullptr || !list->is_list()) return false;
        const std::uint64_t i = to_index(stack[sp - 1]);
        const ValueList& items = list->items();
        if (i >= items.size() || !items[i].is_number()) return false;
        stack[sp - 1] = items[i].num();
        break;
      }
      case NumberCode::Code::Op:
        --sp;
        stack[sp - 1] = number_code_op(s.op, stack[sp - 1], stack[sp]);
        break;
      case NumberCode::Code::OpLeaf: {
        double b = 0;
        if (!number_code_leaf(s, frame, b)) return false;
        stack[sp - 1] = number_code_op(s.op, stack[sp - 1], b);
        break;
      }
    }
  }
  out = stack[0];
  return true;
}

}  // namespace kest
