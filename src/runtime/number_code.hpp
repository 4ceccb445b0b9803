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
  // Load pushes an operand; Op combines the two on top; OpOperand combines
  // the top with an operand. An operand is a leaf, or with `item` the item
  // of a named list at a leaf.
  enum class Code : std::uint8_t { Load, Op, OpOperand };
  // Where a leaf's number is: in the step, in a slot, or by name.
  enum class Leaf : std::uint8_t { Const, Slot, Name };
  // A step's code, operand and operator in one, for the forms that are
  // common: a Load or an arithmetic (+ - * /) whose operand is a slot, a
  // constant, an item of a list in a slot at a slot, or the top of the stack.
  // Other steps are read field by field.
  enum class Fast : std::uint8_t {
    Other,
    LoadSlot,
    LoadConst,
    LoadItem,
    // Operand classes in this order, each with Add, Sub, Mul, Div.
    SlotAdd,
    SlotSub,
    SlotMul,
    SlotDiv,
    ConstAdd,
    ConstSub,
    ConstMul,
    ConstDiv,
    ItemAdd,
    ItemSub,
    ItemMul,
    ItemDiv,
    TopAdd,
    TopSub,
    TopMul,
    TopDiv,
  };
  struct Step {
    Fast fast = Fast::Other;
    Code code = Code::Load;
    Leaf leaf = Leaf::Const;      // Load, OpOperand
    InfixOp op = InfixOp::Add;    // Op, OpOperand
    bool item = false;            // Load, OpOperand: the leaf is an index into the list
    std::int32_t slot = -1;       // Leaf::Slot
    Symbol sym = 0;               // Leaf::Name
    std::int32_t list_slot = -1;  // item: the list's slot, or -1 to read it by `list_sym`
    Symbol list_sym = 0;
    double value = 0;  // Leaf::Const
  };
  static constexpr std::size_t kMaxDepth = 16;

  // False when the operation can never be a number tree (it holds a call, a
  // text, ...): the number path gives up at once.
  bool number_shape = true;
  // Kept alive so that no other layout can take its address; null until made.
  std::shared_ptr<const FrameLayout> layout;
  std::vector<Step> steps;  // empty: not made yet, or the tree is too deep: walk it
  // The steps are one operation on two leaves (`i + 1`, `i < n`), the most common code.
  bool two_leaves = false;
};

// A code without steps that says whether `b` has the form of an arithmetic
// (or a comparison of two) that the number path may accept.
std::shared_ptr<const NumberCode> number_code_shape(const expr::BinOp& b);

// The code of `b`, an arithmetic (or a comparison of two) that the number
// path just accepted, so that every name in it is interned.
std::shared_ptr<const NumberCode> compile_number_code(const expr::BinOp& b,
                                                      const FrameLayout& layout);

// `Slots` is a Frame or anything else with its slot_held and find.
template <class Slots>
[[gnu::always_inline]] inline bool number_code_leaf(const NumberCode::Step& s, const Slots& frame,
                                                    double& out) {
  if (s.leaf == NumberCode::Leaf::Slot) {
    const Value& v = frame.slot_held(s.slot);
    if (!v.is_number()) return false;
    out = v.num();
    return true;
  }
  if (s.leaf == NumberCode::Leaf::Const) {
    out = s.value;
    return true;
  }
  const Value* v = frame.find(s.sym);
  if (v == nullptr || !v->is_number()) return false;
  out = v->num();
  return true;
}

// The operand of a Load or OpOperand step.
template <class Slots>
[[gnu::always_inline]] inline bool number_code_operand(const NumberCode::Step& s,
                                                       const Slots& frame, double& out) {
  if (!number_code_leaf(s, frame, out)) return false;
  if (!s.item) return true;
  const Value* list = s.list_slot >= 0 ? &frame.slot_held(s.list_slot) : frame.find(s.list_sym);
  if (list == nullptr || !list->is_list()) return false;
  const std::uint64_t i = to_index(out);
  const ValueList& items = list->items();
  if (i >= items.size() || !items[i].is_number()) return false;
  out = items[i].num();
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

// Runs the two steps of a code with two_leaves kept where they run, so
// that running them reads no code.
template <class Slots>
[[gnu::always_inline]] inline bool run_two_leaves(const NumberCode::Step (&pair)[2],
                                                  const Slots& frame, double& out) {
  double a = 0, b = 0;
  if (!number_code_leaf(pair[0], frame, a) || !number_code_leaf(pair[1], frame, b)) return false;
  out = number_code_op(pair[1].op, a, b);
  return true;
}

// The operand of a step of the Item class: an item of a list in a slot at
// a slot (what number_code_operand reads for it).
template <class Slots>
[[gnu::always_inline]] inline bool number_code_slot_item(const NumberCode::Step& s,
                                                         const Slots& frame, double& out) {
  const Value& at = frame.slot_held(s.slot);
  const Value& list = frame.slot_held(s.list_slot);
  if (!at.is_number() || !list.is_list()) return false;
  const std::uint64_t i = to_index(at.num());
  const ValueList& items = list.items();
  if (i >= items.size() || !items[i].is_number()) return false;
  out = items[i].num();
  return true;
}

// Runs `code` on `frame`; a comparison at the root gives 1 or 0.
template <class Slots>
[[gnu::always_inline]] inline bool run_number_code(const NumberCode& code, const Slots& frame,
                                                   double& out) {
  using Fast = NumberCode::Fast;
  const NumberCode::Step* s = code.steps.data();
  if (code.two_leaves) {
    double a = 0, b = 0;
    if (!number_code_leaf(s[0], frame, a) || !number_code_leaf(s[1], frame, b)) return false;
    out = number_code_op(s[1].op, a, b);
    return true;
  }
  const NumberCode::Step* const end = s + code.steps.size();
  double stack[NumberCode::kMaxDepth + 1];
  // stack[0] is never read: the first step is always a Load.
  double* top = stack;
  for (; s != end; ++s) {
    double b = 0;
    switch (s->fast) {
      case Fast::LoadSlot: {
        const Value& v = frame.slot_held(s->slot);
        if (!v.is_number()) return false;
        *++top = v.num();
        continue;
      }
      case Fast::LoadConst:
        *++top = s->value;
        continue;
      case Fast::LoadItem:
        if (!number_code_slot_item(*s, frame, top[1])) return false;
        ++top;
        continue;
#define KEST_FAST_OPS(Class, FETCH) \
  case Fast::Class##Add:            \
    FETCH;                          \
    *top += b;                      \
    continue;                       \
  case Fast::Class##Sub:            \
    FETCH;                          \
    *top -= b;                      \
    continue;                       \
  case Fast::Class##Mul:            \
    FETCH;                          \
    *top *= b;                      \
    continue;                       \
  case Fast::Class##Div:            \
    FETCH;                          \
    *top /= b;                      \
    continue;
        KEST_FAST_OPS(Slot, {
          const Value& v = frame.slot_held(s->slot);
          if (!v.is_number()) return false;
          b = v.num();
        })
        KEST_FAST_OPS(Const, b = s->value)
        KEST_FAST_OPS(Item, if (!number_code_slot_item(*s, frame, b)) return false)
        KEST_FAST_OPS(Top, b = *top--)
#undef KEST_FAST_OPS
      case Fast::Other:
        break;
    }
    switch (s->code) {
      case NumberCode::Code::Load:
        if (!number_code_operand(*s, frame, top[1])) return false;
        ++top;
        continue;
      case NumberCode::Code::Op:
        b = *top--;
        break;
      case NumberCode::Code::OpOperand:
        if (!number_code_operand(*s, frame, b)) return false;
        break;
    }
    *top = number_code_op(s->op, *top, b);
  }
  out = top[0];
  return true;
}

// The parameters of a call about to be made, read as its frame would read
// them before its body binds anything: a slot's value when given, and
// nothing else (such a frame has no parent).
struct ArgSlots {
  static constexpr std::size_t kMax = 4;
  explicit ArgSlots(const FrameLayout& l) : layout(l) {}
  const FrameLayout& layout;
  Value values[kMax];
  bool bound[kMax] = {};

  [[gnu::always_inline]] const Value* slot_value(int k) const {
    return bound[k] ? &values[k] : nullptr;
  }
  // Unit while not given.
  [[gnu::always_inline]] const Value& slot_held(int k) const { return values[k]; }
  const Value* find(Symbol s) const {
    const int k = layout.slot(s);
    return k >= 0 ? slot_value(k) : nullptr;
  }
};

}  // namespace kest
