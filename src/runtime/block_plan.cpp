// Sorting of loop bodies and do blocks into plans.
#include "runtime/block_plan.hpp"

#include "runtime/number_code.hpp"
#include "runtime/number_path.hpp"

namespace kest {
namespace {

// The step of a bind that runs straight, or false.
bool bind_step(const stmt::Bind& bind, const FrameLayout& layout, BlockPlan::Step& step) {
  // A bind whose symbol is still 0, or whose name has no slot in this layout (slot below 0), is
  // not planned: the caller leaves it as a Stmts step run through run_block.
  if (bind.sym == 0) return false;
  step.slot = layout.slot(bind.sym);
  if (step.slot < 0) return false;
  const Expr& value = bind.value;
  if (const auto* n = value.get_if<expr::Number>()) {
    step.kind = BlockPlan::Kind::Constant;
    step.constant = n->value;
    return true;
  }
  if (const auto* id = value.get_if<expr::Ident>()) {
    if (id->sym == 0) return false;
    step.kind = BlockPlan::Kind::Name;
    step.name = id->sym;
    return true;
  }
  if (const auto* b = value.get_if<expr::BinOp>()) {
    // The number path has seen every operation that ran once.
    if (!b->code) return false;
    step.kind = b->code->number_shape ? BlockPlan::Kind::Arith : BlockPlan::Kind::Operation;
    step.binop = b;
    step.bind = &bind;
    // number_code_for may still give null, so an Arith step can hold no code; every reader of
    // step.code checks for null first.
    if (b->code->number_shape) step.code = number_code_for(*b, layout);
    return true;
  }
  if (const auto* block = value.get_if<expr::Do>()) {
    step.kind = BlockPlan::Kind::DoBind;
    step.block = block;
    return true;
  }
  if (const auto* call = value.get_if<expr::Call>()) {
    // A list_set of the bound list, by the name list_set has in the tables
    // when it runs.
    const auto* callee = call->callee->get_if<expr::Ident>();
    if (callee == nullptr || call->args.size() != 3) return false;
    const auto* target = call->args[0].get_if<expr::Ident>();
    if (target == nullptr || target->sym != bind.sym) return false;
    step.kind = BlockPlan::Kind::ListSet;
    step.call = call;
    const auto* index = call->args[1].get_if<expr::Ident>();
    // index_slot stays -1 unless the index is a named identifier. The item gets code only when its
    // operator comes at or before Rem in InfixOp's order.
    if (index != nullptr && index->sym != 0) step.index_slot = layout.slot(index->sym);
    const auto* item = call->args[2].get_if<expr::BinOp>();
    if (item != nullptr && item->op <= InfixOp::Rem) step.code = number_code_for(*item, layout);
    return true;
  }
  return false;
}

// Whether the number path may read `e` (see simple_value).
bool yield_shape(const Expr& e) {
  // Numbers and names always qualify; an operation qualifies only once its code exists and is
  // number-shaped.
  if (e.is<expr::Number>() || e.is<expr::Ident>()) return true;
  const auto* b = e.get_if<expr::BinOp>();
  return b != nullptr && b->code && b->code->number_shape;
}

}  // namespace

const BlockPlan* make_block_plan(std::shared_ptr<const BlockPlan>& cache, const Block& body,
                                 const FrameLayout& layout, bool gives_value) {
  // Same body and same layout returns the cached plan. Same body but another layout returns null
  // and keeps the old plan. Any other body is planned anew below and replaces the cache.
  if (cache && cache->body == &body) return cache->layout.get() == &layout ? cache.get() : nullptr;
  auto plan = std::make_shared<BlockPlan>();
  plan->layout = layout.shared_from_this();
  plan->body = &body;
  for (const Stmt& s : body) {
    BlockPlan::Step step;
    // Each step first covers only its own statement; a merge below may stretch `end`.
    step.begin = &s;
    step.end = &s + 1;
    if (const auto* bind = s.get_if<stmt::Bind>()) {
      if (!bind_step(*bind, layout, step)) step.kind = BlockPlan::Kind::Stmts;
    } else if (gives_value && &s == &body.back()) {
      const auto* es = s.get_if<stmt::ExprStmt>();
      if (es != nullptr && yield_shape(es->expr)) {
        step.kind = BlockPlan::Kind::Yield;
        step.value = &es->expr;
        step.binop = es->expr.get_if<expr::BinOp>();
        if (step.binop != nullptr) step.code = number_code_for(*step.binop, layout);
      }
    } else if (const auto* es = s.get_if<stmt::ExprStmt>()) {
      const auto* branch = es->expr.get_if<expr::If>();
      if (branch != nullptr && branch->elseifs.empty()) {
        step.kind = BlockPlan::Kind::If;
        step.branch = branch;
        const auto* cond = branch->cond->get_if<expr::BinOp>();
        // Only comparisons from Eq through Ge get code; an if with another condition is still an
        // If step, but with null code.
        if (cond != nullptr && cond->op >= InfixOp::Eq && cond->op <= InfixOp::Ge)
          step.code = number_code_for(*cond, layout);
      }
    }
    // The code's first two steps are copied into the step so that two-leaf code can be run from
    // the step itself.
    if (step.code != nullptr && step.code->two_leaves) {
      step.two = true;
      step.pair[0] = step.code->steps[0];
      step.pair[1] = step.code->steps[1];
    }
    // Neighbouring statements that run through run_block run as one range.
    if (step.kind == BlockPlan::Kind::Stmts && !plan->steps.empty() &&
        plan->steps.back().kind == BlockPlan::Kind::Stmts) {
      // Example: statements s1, s2, s3 that all stay Stmts become one step covering [s1, s3 + 1)
      // instead of three.
      plan->steps.back().end = step.end;
      continue;
    }
    plan->steps.push_back(step);
  }
  cache = plan;
  return cache.get();
}

}  // namespace kest
