// Lowering of expressions: operands, calls, and the control flow of if,
// while, for and match. Sub-expressions are lowered left to right, fully,
// before the statement that combines them.
#include <array>
#include <utility>

#include "compiler/lowerer.hpp"

namespace kest {
namespace {

// Parser operator codes to BinOpKind: the parser orders > before <=.
constexpr std::array<BinOpKind, 13> kBinOpOfInfix = {
    BinOpKind::Add, BinOpKind::Sub, BinOpKind::Mul, BinOpKind::Div, BinOpKind::Rem,
    BinOpKind::Eq,  BinOpKind::Ne,  BinOpKind::Lt,  BinOpKind::Gt,  BinOpKind::Le,
    BinOpKind::Ge,  BinOpKind::And, BinOpKind::Or,
};

std::string join_path(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& s : segments) {
    if (!out.empty()) out += "::";
    out += s;
  }
  return out;
}

MirOperand value_or_unit(std::optional<MirOperand> value) {
  return value ? std::move(*value) : MirOperand::unit();
}

// Collects the names that binds (and match arms of a name) bind in the scope
// an expression runs in; for bodies and closure bodies have scopes of their own.
struct BoundInScope {
  std::vector<const std::string*>& names;

  void operator()(const Expr& e) const {
    if (e.is<expr::Closure>()) return;
    if (const auto* f = e.get_if<expr::For>()) {
      (*this)(*f->iter);
    } else if (const auto* b = e.get_if<expr::BinOp>(); b != nullptr && b->links > kShortChain) {
      const std::vector<const expr::BinOp*> links = chain_links(*b);
      (*this)(*links.front()->left);
      for (const expr::BinOp* link : links) (*this)(*link->right);
    } else {
      for_each_child(e, *this);
    }
  }
  void operator()(const Block& block) const { for_each_child(block, *this); }
  void operator()(const Stmt& s) const {
    if (const auto* b = s.get_if<stmt::Bind>()) names.push_back(&b->name);
    for_each_child(s, *this);
  }
  void operator()(const MatchArm& arm) const {
    if (const auto* p = arm.pattern.get_if<pat::Ident>()) names.push_back(&p->name);
    (*this)(arm.body);
  }
  void operator()(const Pattern&) const {}
};

}  // namespace

MirOperand FnLowerer::lower_expr(const Expr& e) {
  switch (e.kind()) {
    case Expr::Kind::Str: {
      LocalId t = temp();
      emit(0, mir::Declare{t});
      emit(t, mir::Copy{MirOperand::str(e.as<expr::Str>().text)});
      return MirOperand::local(t);
    }
    case Expr::Kind::Number:
      return MirOperand::number(e.as<expr::Number>().value);
    case Expr::Kind::Bool:
      return MirOperand::boolean(e.as<expr::Bool>().value);
    case Expr::Kind::Unit:
      return MirOperand::unit();
    case Expr::Kind::Ident:
      return lower_name(e.as<expr::Ident>().name);
    case Expr::Kind::Do:
      return value_or_unit(lower_statements(e.as<expr::Do>().body));
    case Expr::Kind::If: {
      const auto& node = e.as<expr::If>();
      LocalId result = new_local(std::nullopt, true);
      BlockId join = new_block();
      lower_if(node, result, join);
      current_block_ = join;
      return MirOperand::local(result);
    }
    case Expr::Kind::For: {
      const auto& node = e.as<expr::For>();
      lower_for(node.var, *node.iter, node.body);
      return MirOperand::unit();
    }
    case Expr::Kind::While:
      lower_while(e.as<expr::While>());
      return MirOperand::unit();
    case Expr::Kind::Match:
      return lower_match(e.as<expr::Match>());
    case Expr::Kind::Call:
      return lower_call(e.as<expr::Call>());
    case Expr::Kind::MethodCall:
      return lower_method_call(e.as<expr::MethodCall>());
    case Expr::Kind::Path:
      return MirOperand::func(join_path(e.as<expr::Path>().segments));
    case Expr::Kind::Range: {
      // A range is the two-element list of its bounds.
      const auto& node = e.as<expr::Range>();
      MirOperand start = lower_expr(*node.start);
      MirOperand end = lower_expr(*node.end);
      return emit_temp(mir::List{{std::move(start), std::move(end)}});
    }
    case Expr::Kind::Ref:
      return lower_expr(*e.as<expr::Ref>().inner);
    case Expr::Kind::Await:
      return MirOperand::unit();  // the awaited expression never runs
    case Expr::Kind::BinOp:
      return lower_binop(e.as<expr::BinOp>());
    case Expr::Kind::Array:
      return emit_temp(mir::List{lower_wide(e.as<expr::Array>().elements)});
    case Expr::Kind::Index: {
      const auto& node = e.as<expr::Index>();
      MirOperand base = lower_expr(*node.object);
      MirOperand index = lower_expr(*node.index);
      return emit_temp(mir::Index{std::move(base), std::move(index)});
    }
    case Expr::Kind::Closure: {
      const auto& node = e.as<expr::Closure>();
      return MirOperand::func(lift_closure(node.params, *node.body).function);
    }
    case Expr::Kind::Asm: {
      LocalId t = temp();
      emit(0, mir::Declare{t});
      emit(t, mir::Asm{e.as<expr::Asm>().text});
      return MirOperand::local(t);
    }
  }
  return MirOperand::unit();
}

std::vector<MirOperand> FnLowerer::lower_all(const std::vector<Expr>& exprs) {
  std::vector<MirOperand> out;
  out.reserve(exprs.size());
  for (const Expr& x : exprs) out.push_back(lower_expr(x));
  return out;
}

// The items of a wide call or list literal: a text item is its constant
// itself instead of a temporary written just before (a text has no effect
// to keep in order), so that thousands of texts make no statements.
std::vector<MirOperand> FnLowerer::lower_wide(const std::vector<Expr>& exprs) {
  if (exprs.size() < kWideItems) return lower_all(exprs);
  std::vector<MirOperand> out;
  out.reserve(exprs.size());
  for (const Expr& x : exprs) {
    if (x.kind() == Expr::Kind::Str)
      out.push_back(MirOperand::str(x.as<expr::Str>().text));
    else
      out.push_back(lower_expr(x));
  }
  return out;
}

// Locals first, then globals (read by name at run time), else a reference by
// name that is resolved, or fails, only when called.
MirOperand FnLowerer::lower_name(const std::string& name) {
  if (std::optional<LocalId> local = locals_.find(name)) return MirOperand::local(*local);
  if (global_names_ && global_names_->contains(name)) {
    return emit_temp(mir::Call{{MirOperand::str(name)}, MirOperand::func("__kest_global")});
  }
  return MirOperand::func(name);
}

// A chain of operations is lowered in a loop, first operand first, so a
// long one does not recurse once per link.
MirOperand FnLowerer::lower_binop(const expr::BinOp& top) {
  const std::vector<const expr::BinOp*> links = chain_links(top);
  MirOperand left = lower_expr(*links.front()->left);
  for (const expr::BinOp* op : links) {
    MirOperand right = lower_expr(*op->right);
    // `!x` is written as `x == false` but means "x fails the truth test".
    if (op->is_not) {
      left = emit_temp(mir::Unary{std::move(left), UnaryOpKind::Not});
      continue;
    }
    BinOpKind kind = kBinOpOfInfix[static_cast<std::size_t>(op->op)];
    left = emit_temp(mir::Binary{std::move(left), std::move(right), kind});
  }
  return left;
}

MirOperand FnLowerer::lower_call(const expr::Call& call) {
  if (const auto* ident = call.callee->get_if<expr::Ident>()) {
    if (const ClosureBinding* binding = closure_binding(ident->name)) {
      ClosureBinding lifted = *binding;  // lowering the arguments may add bindings
      return call_lifted(lifted, lower_all(call.args));
    }
  }
  if (const auto* closure = call.callee->get_if<expr::Closure>()) {
    // The body is lifted before any argument is lowered.
    ClosureBinding lifted = lift_closure(closure->params, *closure->body);
    return call_lifted(lifted, lower_all(call.args));
  }
  MirOperand callee = lower_expr(*call.callee);
  // Kernel intrinsics read a text constant among their arguments as its bytes.
  const auto* fn = callee.get_if<mir::Func>();
  const bool kernel = fn != nullptr && fn->name.starts_with("kest_kernel_");
  std::vector<MirOperand> args = kernel ? lower_all(call.args) : lower_wide(call.args);
  return emit_temp(mir::Call{std::move(args), std::move(callee)});
}

MirOperand FnLowerer::lower_method_call(const expr::MethodCall& call) {
  std::vector<MirOperand> args;
  args.reserve(call.args.size() + 1);
  args.push_back(lower_expr(*call.receiver));
  for (const Expr& a : call.args) args.push_back(lower_expr(a));
  std::string receiver = "value";
  if (const auto* ident = call.receiver->get_if<expr::Ident>()) {
    receiver = ident->name;
  } else if (const auto* path = call.receiver->get_if<expr::Path>()) {
    receiver = join_path(path->segments);
  }
  return emit_temp(mir::Call{std::move(args), MirOperand::func(receiver + "." + call.method)});
}

void FnLowerer::branch(MirOperand value, BlockId if_true, BlockId if_false) {
  terminate(mir::Switch{std::move(value), {mir::SwitchCase{1, if_true}}, if_false});
}

// Each else-if is tested in the else block of the previous condition; all
// branches write the same result and meet at the same join.
void FnLowerer::lower_if(const expr::If& node, LocalId result, BlockId join) {
  const Expr* c = node.cond.get();
  const Block* body = &node.then;
  // Only the first condition runs on every path.
  MirOperand value = lower_expr(*c);
  for (std::size_t next = 0;; ++next) {
    BlockId then_block = new_block();
    BlockId else_block = new_block();
    branch(std::move(value), then_block, else_block);
    current_block_ = then_block;
    emit(result, mir::Copy{in_branch([&] { return value_or_unit(lower_statements(*body)); })});
    terminate(mir::Goto{join});
    current_block_ = else_block;
    if (next == node.elseifs.size()) break;
    c = &node.elseifs[next].cond;
    body = &node.elseifs[next].body;
    value = in_branch([&] { return lower_expr(*c); });
  }
  MirOperand last = in_branch([&] {
    return node.else_body ? value_or_unit(lower_statements(*node.else_body)) : MirOperand::unit();
  });
  emit(result, mir::Copy{std::move(last)});
  terminate(mir::Goto{join});
}

// A name that the loop binds in this scope and that means a variable of an
// enclosing scope, or a global, gets its local of this scope before the loop:
// a read of it in the loop, placed before its bind, reads what the previous
// pass bound.
void FnLowerer::bind_before_loop(const expr::While& loop) {
  std::vector<const std::string*> names;
  BoundInScope scan{names};
  scan(*loop.cond);
  scan(loop.body);
  for (const std::string* name : names) {
    if (scope_names_.back().contains(*name)) continue;
    std::optional<LocalId> outer = locals_.find(*name);
    const bool global = global_names_ && global_names_->contains(*name);
    if (outer ? *outer >= scope_starts_.back().first_local : !global) continue;
    in_branch([&] { return bind_local(*name); });
  }
}

void FnLowerer::lower_while(const expr::While& loop) {
  bind_before_loop(loop);
  BlockId cond_block = new_block();
  BlockId body = new_block();
  BlockId exit = new_block();
  terminate(mir::Goto{cond_block});
  current_block_ = cond_block;
  MirOperand c = lower_expr(*loop.cond);
  LocalId t = temp();
  emit(t, mir::Copy{std::move(c)});
  // The branch ends the block the condition ended in, which is not the
  // condition block when the condition holds control flow of its own.
  branch(MirOperand::local(t), body, exit);
  current_block_ = body;
  in_branch([&] { return lower_statements(loop.body); });
  terminate(mir::Goto{cond_block});
  current_block_ = exit;
}

// The counting form only when the iterable is written as a range; a range
// held in a variable is a two-element list.
void FnLowerer::lower_for(const std::string& var, const Expr& iter, const Block& body) {
  if (const auto* range = iter.get_if<expr::Range>()) {
    lower_counting_for(var, *range, body);
  } else {
    lower_list_for(var, iter, body);
  }
}

void FnLowerer::lower_counting_for(const std::string& var, const expr::Range& range,
                                   const Block& body) {
  MirOperand start = lower_expr(*range.start);
  MirOperand end = lower_expr(*range.end);
  push_scope();
  LocalId v = new_local(var, true);
  declare_param(var, v);
  emit(v, mir::Copy{std::move(start)});
  LocalId e = temp();
  emit(e, mir::Copy{std::move(end)});
  BlockId head = new_block();
  BlockId body_block = new_block();
  BlockId exit = new_block();
  terminate(mir::Goto{head});
  current_block_ = head;
  MirOperand c = emit_temp(mir::Binary{MirOperand::local(v), MirOperand::local(e), BinOpKind::Lt});
  branch(std::move(c), body_block, exit);
  current_block_ = body_block;
  scope_starts_.back().entry = body_block;
  lower_statements(body);
  // The loop also ends where a step of 1.0 no longer changes the variable
  // (from 2^53 up, or at an infinity), which would otherwise count forever.
  LocalId before = temp();
  emit(before, mir::Copy{MirOperand::local(v)});
  emit(v, mir::Binary{MirOperand::local(v), MirOperand::number(1.0), BinOpKind::Add});
  MirOperand moved =
      emit_temp(mir::Binary{MirOperand::local(v), MirOperand::local(before), BinOpKind::Gt});
  branch(std::move(moved), head, exit);
  current_block_ = exit;
  pop_scope();
}

void FnLowerer::lower_list_for(const std::string& var, const Expr& iter, const Block& body) {
  MirOperand items = lower_expr(iter);
  LocalId s = temp();
  emit(s, mir::Copy{std::move(items)});
  // The length is taken once, before the first pass.
  LocalId n = temp();
  emit(n, mir::Call{{MirOperand::local(s)}, MirOperand::func("len")});
  push_scope();
  LocalId i = new_local(std::nullopt, true);
  emit(i, mir::Copy{MirOperand::number(0.0)});
  LocalId v = new_local(var, true);
  declare_param(var, v);
  BlockId head = new_block();
  BlockId body_block = new_block();
  BlockId exit = new_block();
  terminate(mir::Goto{head});
  current_block_ = head;
  MirOperand c = emit_temp(mir::Binary{MirOperand::local(i), MirOperand::local(n), BinOpKind::Lt});
  branch(std::move(c), body_block, exit);
  current_block_ = body_block;
  scope_starts_.back().entry = body_block;
  emit(v, mir::Index{MirOperand::local(s), MirOperand::local(i)});
  lower_statements(body);
  emit(i, mir::Binary{MirOperand::local(i), MirOperand::number(1.0), BinOpKind::Add});
  terminate(mir::Goto{head});
  current_block_ = exit;
  pop_scope();
}

// Arms are tried in order; constructor and variant patterns never match, and
// nothing after the first name or wildcard pattern can be reached.
MirOperand FnLowerer::lower_match(const expr::Match& match) {
  MirOperand scrutinee = lower_expr(*match.scrutinee);
  LocalId s = temp();
  emit(s, mir::Copy{std::move(scrutinee)});
  LocalId result = new_local(std::nullopt, true);
  emit(result, mir::Copy{MirOperand::unit()});
  BlockId join = new_block();
  for (const MatchArm& arm : match.arms) {
    std::optional<MirOperand> constant;
    if (const auto* p = arm.pattern.get_if<pat::Str>()) {
      constant = MirOperand::str(p->text);
    } else if (const auto* p = arm.pattern.get_if<pat::Number>()) {
      constant = MirOperand::number(p->value);
    } else if (const auto* p = arm.pattern.get_if<pat::Bool>()) {
      constant = MirOperand::boolean(p->value);
    }
    if (constant) {
      MirOperand t =
          emit_temp(mir::Binary{MirOperand::local(s), std::move(*constant), BinOpKind::Eq});
      BlockId arm_block = new_block();
      BlockId next = new_block();
      branch(std::move(t), arm_block, next);
      current_block_ = arm_block;
      emit(result, mir::Copy{in_branch([&] { return lower_expr(arm.body); })});
      terminate(mir::Goto{join});
      current_block_ = next;
      continue;
    }
    if (arm.pattern.is<pat::Constructor>() || arm.pattern.is<pat::Variant>()) continue;
    in_branch([&] {
      if (const auto* p = arm.pattern.get_if<pat::Ident>()) {
        // Bound in the current scope: the name stays bound after the match.
        LocalId x = bind_local(p->name);
        emit(x, mir::Copy{MirOperand::local(s)});
      }
      emit(result, mir::Copy{lower_expr(arm.body)});
      return 0;
    });
    terminate(mir::Goto{join});
    current_block_ = join;
    return MirOperand::local(result);
  }
  terminate(mir::Goto{join});
  current_block_ = join;
  return MirOperand::local(result);
}

}  // namespace kest
