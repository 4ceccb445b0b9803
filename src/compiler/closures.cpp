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

// Scans the children of a node under the same bound names: neither a `bind`
// in a body nor a loop variable binds its name for the analysis; only closure
// parameters and a match arm whose whole pattern is a name do.
struct FreeNameScan {
  const BoundNames& bound;
  FoundNames& found;

  void operator()(const Expr& e) const { collect_free_names(e, bound, found); }
  void operator()(const Block& block) const { for_each_child(block, *this); }
  void operator()(const Stmt& s) const { for_each_child(s, *this); }
  void operator()(const MatchArm& arm) const {
    if (const auto* p = arm.pattern.get_if<pat::Ident>()) {
      BoundNames inner = bound;
      inner.insert(p->name);
      collect_free_names(arm.body, inner, found);
    } else {
      collect_free_names(arm.body, bound, found);
    }
  }
};

void collect_free_names(const Expr& e, const BoundNames& bound, FoundNames& found) {
  auto note = [&](const std::string& name) {
    if (!bound.contains(name)) found.insert(name);
  };
  if (const auto* id = e.get_if<expr::Ident>()) {
    note(id->name);
  } else if (const auto* path = e.get_if<expr::Path>()) {
    for (const std::string& segment : path->segments) note(segment);
  } else if (const auto* c = e.get_if<expr::Closure>()) {
    BoundNames inner = bound;
    inner.insert(c->params.begin(), c->params.end());
    collect_free_names(*c->body, inner, found);
  } else if (const auto* b = e.get_if<expr::BinOp>(); b != nullptr && b->links > kShortChain) {
    const std::vector<const expr::BinOp*> links = chain_links(*b);
    collect_free_names(*links.front()->left, bound, found);
    for (const expr::BinOp* link : links) collect_free_names(*link->right, bound, found);
  } else {
    for_each_child(e, FreeNameScan{bound, found});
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
  ClosureBinding out{closure_names_.next(), compute_captures(params, body), params.size()};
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
    inner.finish();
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
  // Each argument has been lowered for its effects; the captured values go
  // right after the closure's own parameters, surplus arguments dropped and
  // missing ones unit.
  if (args.size() > lifted.params) args.resize(lifted.params);
  while (args.size() < lifted.params) args.push_back(MirOperand::unit());
  for (const std::string& captured : lifted.captures) {
    std::optional<LocalId> local = locals_.find(captured);
    args.push_back(local ? MirOperand::local(*local) : MirOperand::unit());
  }
  return emit_temp(mir::Call{std::move(args), MirOperand::func(lifted.function)});
}

}  // namespace kest
