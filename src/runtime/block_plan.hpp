// BlockPlan: the statements of a loop body or a do block sorted once, for one
// frame layout, into steps that skip the per-statement dispatch of run_block:
// binds of a number, a name, an operation, a do block or a list_set of the
// bound list to a slot, and `if`s without `else if`. Each step that cannot
// run straight (a name unbound, not a number, a condition that is no number
// comparison, a text that may be appended to) runs its statement through
// run_block instead, so a plan gives exactly what the block gives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/frame.hpp"
#include "runtime/number_code.hpp"
#include "runtime/value.hpp"
#include "syntax/ast.hpp"

namespace kest {

struct BlockPlan {
  enum class Kind : std::uint8_t {
    Arith,      // bind of `binop`, an arithmetic on the number path, to `slot`
    Operation,  // bind of `binop`, any other operation, to `slot` (of `bind`)
    Constant,   // bind of the number `constant` to `slot`
    Name,       // bind of the value of `name` to `slot`
    If,         // `branch`: a comparison, then its block or the else block
    ListSet,    // `bind xs = list_set(xs, i, v)` of `call` in place, xs in `slot`
    DoBind,     // bind of the value of `block` to `slot`
    Yield,      // the last statement: `value`, a number, a name or an arithmetic
    Stmts,      // the statements [begin, end) through run_block
  };
  struct Step {
    Kind kind = Kind::Stmts;
    std::int32_t slot = -1;
    Symbol name = 0;
    double constant = 0;
    const expr::BinOp* binop = nullptr;
    // Arith, If, Yield, ListSet (of the item): the code for the layout, if made.
    const NumberCode* code = nullptr;
    std::int32_t index_slot = -1;  // ListSet: the slot of an index that is a name
    bool two = false;              // the code has two_leaves: its steps are in `pair`
    NumberCode::Step pair[2];
    const stmt::Bind* bind = nullptr;
    const expr::If* branch = nullptr;
    const expr::Call* call = nullptr;
    const expr::Do* block = nullptr;
    const Expr* value = nullptr;
    const Stmt* begin = nullptr;
    const Stmt* end = nullptr;
  };
  // Kept alive so that no other layout can take its address.
  std::shared_ptr<const FrameLayout> layout;
  // The block planned: a copy of the tree (which copies the plan) plans anew.
  const Block* body = nullptr;
  std::vector<Step> steps;
};

// The plan kept in `cache` when it is the plan of `body` for `layout`, or null.
[[gnu::always_inline]] inline const BlockPlan* cached_block_plan(
    const std::shared_ptr<const BlockPlan>& cache, const Block& body, const FrameLayout& layout) {
  const BlockPlan* plan = cache.get();
  return plan != nullptr && plan->layout.get() == &layout && plan->body == &body ? plan : nullptr;
}

// Makes the plan of `body` for `layout` into `cache` (made after the body has
// run once, so that its binds have interned their names). A plan of the same
// body for another layout is never replaced, as a loop may be running it:
// then null, and the body runs without a plan.
// With `gives_value` (a do block) the last statement, unless a bind, gives
// the plan's value.
const BlockPlan* make_block_plan(std::shared_ptr<const BlockPlan>& cache, const Block& body,
                                 const FrameLayout& layout, bool gives_value = false);

}  // namespace kest
