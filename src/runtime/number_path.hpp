// The number path of the evaluator: expressions that read without effect or
// failure (numbers, bound names, arithmetic and comparisons of those, items
// of named lists) evaluated straight to a number or a value, with no result
// record and no counting of steps. Each answers exactly what the ordinary
// evaluation answers, or false, and then the caller evaluates as usual.
#pragma once

#include <type_traits>

#include "runtime/frame.hpp"
#include "runtime/number_code.hpp"
#include "runtime/scope.hpp"
#include "runtime/value.hpp"
#include "syntax/ast.hpp"

namespace kest {

// The interned name of `id`, interned on first use.
inline Symbol symbol_of(const expr::Ident& id) {
  if (id.sym == 0) id.sym = intern(id.name);
  return id.sym;
}

// The number an operand reads without evaluating it: a number literal or a
// name bound to a number in the scope. Either reading has no effect, so a
// miss costs only a second look by the ordinary path.
template <class Scope>
inline bool plain_number(const Expr& e, const Scope& scope, double& out) {
  if (const auto* n = e.get_if<expr::Number>()) {
    out = n->value;
    return true;
  }
  if (const auto* id = e.get_if<expr::Ident>()) {
    const Value* v = scope.find(symbol_of(*id));
    if (v == nullptr || !v->is_number()) return false;
    out = v->num();
    return true;
  }
  return false;
}

template <class Scope>
bool binop_tree(const expr::BinOp& b, const Scope& scope, bool compare, double& out);

// The number of an arithmetic of plain numbers (see plain_number) and list
// items read by name, computed as the ordinary path computes it; false for
// anything else. Such a tree has no effect and cannot fail, so a miss costs
// only a second look.
template <class Scope>
bool number_tree(const Expr& e, const Scope& scope, double& out) {
  if (plain_number(e, scope, out)) return true;
  if (const auto* index = e.get_if<expr::Index>()) {
    // A number in a list bound to a name, at a plain number within bounds.
    const auto* id = index->object->get_if<expr::Ident>();
    if (id == nullptr) return false;
    const Value* list = scope.find(symbol_of(*id));
    double d = 0;
    if (list == nullptr || !list->is_list() || !plain_number(*index->index, scope, d)) return false;
    const std::uint64_t i = to_index(d);
    if (i >= list->items().size() || !list->items()[i].is_number()) return false;
    out = list->items()[i].num();
    return true;
  }
  const auto* b = e.get_if<expr::BinOp>();
  return b != nullptr && binop_tree(*b, scope, false, out);
}

// The operation `b` on two number trees; a comparison (1 or 0) only with `compare`.
template <class Scope>
bool binop_tree(const expr::BinOp& b, const Scope& scope, bool compare, double& out) {
  if (b.is_not || b.op > (compare ? InfixOp::Ge : InfixOp::Rem) || b.links > kShortChain)
    return false;
  double x = 0, y = 0;
  if (!number_tree(*b.left, scope, x) || !number_tree(*b.right, scope, y)) return false;
  Value v;
  number_op(b.op, x, y, v);
  out = v.is_number() ? v.num() : (v.truth() ? 1 : 0);
  return true;
}

// binop_tree with comparisons, through what the node keeps: whether it can
// be a number tree at all and, on a frame, its flattened form (made once the
// tree has been walked, so that walking interns its names first).
template <class Scope>
[[gnu::always_inline]] inline bool number_binop(const expr::BinOp& b, const Scope& scope,
                                                double& out) {
  const NumberCode* code = b.code.get();
  if (code == nullptr) {
    b.code = number_code_shape(b);
    code = b.code.get();
  }
  if (!code->number_shape) return false;
  if constexpr (std::is_same_v<Scope, Frame>) {
    if (code->layout.get() == &scope.layout() && !code->steps.empty() &&
        run_number_code(*code, scope, out))
      return true;
    if (!binop_tree(b, scope, true, out)) return false;
    if (!code->layout) b.code = compile_number_code(b, scope.layout());
    return true;
  } else {
    return binop_tree(b, scope, true, out);
  }
}

// The flattened code of `b` for `layout`, or null when there is none (yet).
// A code made for a layout stays the node's for good, so the answer may be kept.
inline const NumberCode* number_code_for(const expr::BinOp& b, const FrameLayout& layout) {
  const NumberCode* code = b.code.get();
  if (code == nullptr || !code->number_shape || code->layout.get() != &layout ||
      code->steps.empty())
    return nullptr;
  return code;
}

// The value of `e` when it reads without effect or failure: a number, a
// bound name, or an operation on number trees (a number, or a boolean for a
// comparison), as eval_in gives it; false for anything else. Only without a
// step budget, as it counts no steps.
template <class Scope>
[[gnu::always_inline]] inline bool simple_value(const Expr& e, const Scope& scope, Value& out) {
  switch (e.kind()) {
    case Expr::Kind::Number:
      out = Value::number(e.as<expr::Number>().value);
      return true;
    case Expr::Kind::Ident:
      if (const Value* v = scope.find(symbol_of(e.as<expr::Ident>()))) {
        out = *v;
        return true;
      }
      return false;
    case Expr::Kind::BinOp: {
      const auto& b = e.as<expr::BinOp>();
      double x = 0;
      if (!number_binop(b, scope, x)) return false;
      out = b.op <= InfixOp::Rem ? Value::number(x) : Value::boolean(x != 0);
      return true;
    }
    default:
      return false;
  }
}

// The truth of a comparison of two number trees: 0 or 1, as the ordinary
// path computes it; -1 for anything else.
template <class Scope>
[[gnu::always_inline]] inline int number_truth(const Expr& e, const Scope& scope) {
  const auto* b = e.get_if<expr::BinOp>();
  if (b == nullptr || b->op < InfixOp::Eq || b->op > InfixOp::Ge) return -1;
  double x = 0;
  if (!number_binop(*b, scope, x)) return -1;
  return x != 0 ? 1 : 0;
}

}  // namespace kest
