// Closure lifting. Compiled code has no closures: each closure expression
// becomes a function of its own whose parameters are the closure's parameters
// followed by the names it captures; a call passes the captured values, read
// from the caller's locals at the call, after the ordinary arguments.
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "compiler/lowerer.hpp"

namespace kest {
namespace {

// Names that count as bound during the capture analysis; views into the tree.
using BoundNames = std::unordered_set<std::string_view>;
// Ordered by bytes: std::char_traits<char> compares as unsigned char.
using FoundNames = std::set<std::string>;

void collect_free_names(const Expr& e, const BoundNames& bound, FoundNames& found);

void collect_in_block(const Block& block, const BoundNames& bound, FoundNames& found) {
  // A `bind` inside the body does not bind its name for the analysis.
  for (const Stmt& s : block) {
    if (const auto* b = s.get_if<stmt::Bind>()) {
      collect_free_names(b->value, bound, found);
    } else if (const auto* x = s.get_if<stmt::ExprStmt>()) {
      collect_free_names(x->expr, bound, found);
    } else {
      collect_free_names(s.as<stmt::Return>().value, bound, found);
    }
  }
}

void collect_free_names(const Expr& e, const BoundNames& bound, FoundNames& found) {
  auto note = [&](const std::string& name) {
    if (!bound.contains(name)) found.insert(name);
  };
  switch (e.kind()) {
    case Expr::Kind::Str:
    case Expr::Kind::Number:
    case Expr::Kind::Bool:
    case Expr::Kind::Unit:
    case Expr::Kind::Asm:
      return;
    case Expr::Kind::Ident:
      note(e.as<expr::Ident>().name);
      return;
    case Expr::Kind::Path:
      for (const std::string& segment : e.as<expr::Path>().segments) note(segment);
      return;
    case Expr::Kind::Closure: {
      const auto& c = e.as<expr::Closure>();
      BoundNames inner = bound;
      inner.insert(c.params.begin(), c.params.end());
      collect_free_names(*c.body, inner, found);
      return;
    }
    case Expr::Kind::Match: {
      const auto& m = e.as<expr::Match>();
      collect_free_names(*m.scrutinee, bound, found);
      for (const MatchArm& arm : m.arms) {
        if (const auto* p = arm.pattern.get_if<pat::Ident>()) {
          BoundNames inner = bound;
          inner.insert(p->name);
          collect_free_names(arm.body, inner, found);
        } else {
          collect_free_names(arm.body, bound, found);
        }
      }
      return;
    }
    case Expr::Kind::Do:
      collect_in_block(e.as<expr::Do>().body, bound, found);
      return;
    case Expr::Kind::For: {
      // The loop variable is not bound for the analysis.
      const auto& f = e.as<expr::For>();
      collect_free_names(*f.iter, bound, found);
      collect_in_block(f.body, bound, found);
      return;
    }
    case Expr::Kind::If: {
      const auto& i = e.as<expr::If>();
      collect_free_names(*i.cond, bound, found);
      collect_in_block(i.then, bound, found);
      for (const expr::ElseIf& ei : i.elseifs) {
        collect_free_names(ei.cond, bound, found);
        collect_in_block(ei.body, bound, found);
      }
      if (i.else_body) collect_in_block(*i.else_body, bound, found);
      return;
    }
    case Expr::Kind::While: {
      const auto& w = e.as<expr::While>();
      collect_free_names(*w.cond, bound, found);
      collect_in_block(w.body, bound, found);
      return;
    }
    case Expr::Kind::Call: {
      const auto& c = e.as<expr::Call>();
      collect_free_names(*c.callee, bound, found);
      for (const Expr& a : c.args) collect_free_names(a, bound, found);
      return;
    }
    case Expr::Kind::MethodCall: {
      const auto& c = e.as<expr::MethodCall>();
      collect_free_names(*c.receiver, bound, found);
      for (const Expr& a : c.args) collect_free_names(a, bound, found);
      return;
    }
    case Expr::Kind::Range: {
      const auto& r = e.as<expr::Range>();
      collect_free_names(*r.start, bound, found);
      collect_free_names(*r.end, bound, found);
      return;
    }
    case Expr::Kind::Ref:
      collect_free_names(*e.as<expr::Ref>().inner, bound, found);
      return;
    case Expr::Kind::Await:
      collect_free_names(*e.as<expr::Await>().inner, bound, found);
      return;
    case Expr::Kind::BinOp: {
      const auto& b = e.as<expr::BinOp>();
      collect_free_names(*b.left, bound, found);
      collect_free_names(*b.right, bound, found);
      return;
    }
    case Expr::Kind::Array:
      for (const Expr& x : e.as<expr::Array>().elements) collect_free_names(x, bound, found);
      return;
    case Expr::Kind::Index: {
      const auto& i = e.as<expr::Index>();
      collect_free_names(*i.object, bound, found);
      collect_free_names(*i.index, bound, found);
      return;
    }
  }
}

}  // namespace

std::vector<std::string> compute_captures(const std::vector<std::string>& params,
                                          const Expr& body) {
  BoundNames bound(params.begin(), params.end());
  FoundNames found;
  collect_free_names(body, bound, found);
  return {found.begin(), found.end()};
}

std::string ClosureNamer::next() {
  for (;;) {
    std::string name = fmt::format("__closure_{}", next_++);
    if (!taken_.contains(name)) return name;
  }
}

const ClosureBinding* FnLowerer::closure_binding(const std::string& name) const {
  auto it = closure_bindings_.find(name);
  return it == closure_bindings_.end() ? nullptr : &it->second;
}

ClosureBinding FnLowerer::lift_closure(const std::vector<std::string>& params, const Expr& body) {
  ClosureBinding out{closure_names_.next(), compute_captures(params, body)};
  std::uint64_t n = params.size();
  std::uint64_t arity = n + out.captures.size();
  MirFunction g = MirFunction::make(out.function, arity);
  g.param_names = params;
  std::vector<MirFunction> nested;
  {
    FnLowerer inner(g, arity, global_names_, closure_names_);
    for (std::uint64_t i = 0; i < n; ++i) inner.declare_param(params[i], i + 1);
    for (std::uint64_t j = 0; j < out.captures.size(); ++j) {
      inner.declare_param(out.captures[j], n + j + 1);
    }
    MirOperand value = inner.lower_expr(body);
    inner.emit(0, mir::Copy{std::move(value)});
    inner.terminate(mir::Return{});
    nested = inner.take_lifted();
  }
  lifted_.push_back(std::move(g));
  for (MirFunction& f : nested) lifted_.push_back(std::move(f));
  return out;
}

void FnLowerer::lower_bound_closure(const std::string& name, const expr::Closure& closure) {
  ClosureBinding lifted = lift_closure(closure.params, *closure.body);
  std::string function = lifted.function;
  // Stays in force for the rest of the function, whatever is bound to the name later.
  closure_bindings_[name] = std::move(lifted);
  LocalId dest = bind_local(name);
  emit(dest, mir::Copy{MirOperand::func(std::move(function))});
}

MirOperand FnLowerer::call_lifted(const ClosureBinding& lifted, std::vector<MirOperand> args) {
  for (const std::string& captured : lifted.captures) {
    std::optional<LocalId> local = locals_.find(captured);
    args.push_back(local ? MirOperand::local(*local) : MirOperand::unit());
  }
  return emit_temp(mir::Call{std::move(args), MirOperand::func(lifted.function)});
}

}  // namespace kest
