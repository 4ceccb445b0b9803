// Flattening of number trees for a frame layout.
#include "runtime/number_code.hpp"

namespace kest {
namespace {

class NumberCompiler {
 public:
  NumberCompiler(const FrameLayout& layout, NumberCode& out) : layout_(layout), out_(out) {}

  // False when the tree needs a deeper stack than the code has.
  bool expr(const Expr& e) {
    NumberCode::Step step;
    if (operand(e, step)) return push(step, 1);
    const auto* b = e.get_if<expr::BinOp>();
    return b != nullptr && binop(*b);
  }

  bool binop(const expr::BinOp& b) {
    if (!expr(*b.left)) return false;
    NumberCode::Step step;
    step.op = b.op;
    if (operand(*b.right, step)) {
      step.code = NumberCode::Code::OpOperand;
      return push(step, 0);
    }
    if (!expr(*b.right)) return false;
    step.code = NumberCode::Code::Op;
    return push(step, -1);
  }

 private:
  // Fills the leaf of `step` when `e` is a number or a name.
  bool leaf(const Expr& e, NumberCode::Step& step) const {
    if (const auto* n = e.get_if<expr::Number>()) {
      step.leaf = NumberCode::Leaf::Const;
      step.value = n->value;
      return true;
    }
    if (const auto* id = e.get_if<expr::Ident>()) {
      step.sym = id->sym;
      step.slot = layout_.slot(id->sym);
      step.leaf = step.slot >= 0 ? NumberCode::Leaf::Slot : NumberCode::Leaf::Name;
      return true;
    }
    return false;
  }
  // Fills the operand of `step` when `e` is a leaf or the item of a named
  // list at a leaf (the only items the number path reads).
  bool operand(const Expr& e, NumberCode::Step& step) const {
    if (leaf(e, step)) return true;
    const auto* index = e.get_if<expr::Index>();
    const auto* id = index != nullptr ? index->object->get_if<expr::Ident>() : nullptr;
    if (id == nullptr || !leaf(*index->index, step)) return false;
    step.item = true;
    step.list_sym = id->sym;
    step.list_slot = layout_.slot(id->sym);
    return true;
  }
  bool push(const NumberCode::Step& step, int effect) {
    out_.steps.push_back(step);
    depth_ += effect;
    return depth_ <= static_cast<int>(NumberCode::kMaxDepth);
  }

  const FrameLayout& layout_;
  NumberCode& out_;
  int depth_ = 0;
};

bool leaf_shape(const Expr& e) { return e.is<expr::Number>() || e.is<expr::Ident>(); }

// The forms the number path reads below the root: leaves, items of named
// lists at leaves, and arithmetic of those.
bool tree_shape(const Expr& e) {
  if (leaf_shape(e)) return true;
  if (const auto* index = e.get_if<expr::Index>())
    return index->object->is<expr::Ident>() && leaf_shape(*index->index);
  const auto* b = e.get_if<expr::BinOp>();
  return b != nullptr && !b->is_not && b->op <= InfixOp::Rem && b->links <= kShortChain &&
         tree_shape(*b->left) && tree_shape(*b->right);
}

// The step's Fast form (see NumberCode::Fast).
NumberCode::Fast fast_form(const NumberCode::Step& step) {
  using Fast = NumberCode::Fast;
  using Leaf = NumberCode::Leaf;
  // The operand class: 0 slot, 1 constant, 2 item, 3 the top of the stack.
  int operand = -1;
  if (step.code == NumberCode::Code::Op) {
    operand = 3;
  } else if (!step.item) {
    if (step.leaf == Leaf::Slot) operand = 0;
    if (step.leaf == Leaf::Const) operand = 1;
  } else if (step.leaf == Leaf::Slot && step.list_slot >= 0) {
    operand = 2;
  }
  if (operand < 0) return Fast::Other;
  if (step.code == NumberCode::Code::Load) {
    constexpr Fast kLoads[] = {Fast::LoadSlot, Fast::LoadConst, Fast::LoadItem};
    return kLoads[operand];
  }
  int op = -1;
  switch (step.op) {
    case InfixOp::Add:
      op = 0;
      break;
    case InfixOp::Sub:
      op = 1;
      break;
    case InfixOp::Mul:
      op = 2;
      break;
    case InfixOp::Div:
      op = 3;
      break;
    default:
      return Fast::Other;
  }
  return static_cast<Fast>(static_cast<int>(Fast::SlotAdd) + operand * 4 + op);
}

}  // namespace

std::shared_ptr<const NumberCode> number_code_shape(const expr::BinOp& b) {
  auto code = std::make_shared<NumberCode>();
  // A long chain is left to the ordinary path, which walks it in a loop; the
  // number path and its code would recurse along it.
  code->number_shape = !b.is_not && b.op <= InfixOp::Ge && b.links <= kShortChain &&
                       tree_shape(*b.left) && tree_shape(*b.right);
  return code;
}

std::shared_ptr<const NumberCode> compile_number_code(const expr::BinOp& b,
                                                      const FrameLayout& layout) {
  auto code = std::make_shared<NumberCode>();
  code->layout = layout.shared_from_this();
  NumberCompiler compiler(layout, *code);
  if (!compiler.binop(b)) code->steps.clear();
  for (NumberCode::Step& step : code->steps) step.fast = fast_form(step);
  const auto& steps = code->steps;
  code->two_leaves = steps.size() == 2 && !steps[0].item && !steps[1].item &&
                     steps[1].code == NumberCode::Code::OpOperand;
  return code;
}

}  // namespace kest
