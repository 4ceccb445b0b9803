// Expression evaluation and block execution.
#include <fmt/format.h>

#include <array>
#include <type_traits>

#include "runtime/block_plan.hpp"
#include "runtime/frame.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/number_path.hpp"
#include "runtime/profiler.hpp"
#include "syntax/text_forms.hpp"
#include "syntax/token.hpp"

namespace kest {
namespace {

// Calls of function values with at most this many arguments build no list.
constexpr std::size_t kInlineArgs = 4;

// A range value holds every element; larger ones fail instead of exhausting memory.
constexpr std::int64_t kMaxRangeElements = std::int64_t{1} << 26;

std::string join_path(const std::vector<std::string>& segments) {
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += "::";
    out += segments[i];
  }
  return out;
}

// Evaluates both ends of a range and converts them to counts.
template <class Scope>
std::optional<Flow> range_bounds(Interpreter& in, const expr::Range& r, Scope& scope,
                                 std::int64_t& lo, std::int64_t& hi) {
  EvalResult a = in.eval_in(*r.start, scope);
  if (a.is_flow()) return a.take_flow();
  EvalResult b = in.eval_in(*r.end, scope);
  if (b.is_flow()) return b.take_flow();
  double x = 0, y = 0;
  if (auto f = to_number(a.value(), x)) return f;
  if (auto f = to_number(b.value(), y)) return f;
  lo = to_count(x);
  hi = to_count(y);
  return std::nullopt;
}

// What a loop gives when a pass of its body ends in a flow.
inline EvalResult after_loop_body(EvalResult r) {
  if (r.flow().kind == Flow::Kind::Break) return Value::unit();
  return r;
}

Value char_value(char32_t c) {
  std::string s;
  encode_char(c, s);
  return Value::str(std::move(s));
}

}  // namespace

bool Interpreter::timing_calls() {
  if (timing_calls_ < 0) timing_calls_ = Profiler::timing() ? 1 : 0;
  return timing_calls_ != 0;
}

bool Interpreter::charge_steps(std::uint64_t n) {
  if (step_budget == 0) return true;
  if (n < step_budget) {
    step_budget -= n;
    return true;
  }
  step_budget = 1;  // stays exhausted
  return false;
}

// The common kinds are handled here, in a function small enough to cost
// little per node; the rest in eval_other.
template <class Scope>
EvalResult Interpreter::eval_in(const Expr& e, Scope& scope) {
  if (!charge_steps(1)) return error_result("step limit exceeded");
  switch (e.kind()) {
    case Expr::Kind::Number:
      return Value::number(e.as<expr::Number>().value);
    case Expr::Kind::Ident: {
      const auto& id = e.as<expr::Ident>();
      if (const Value* v = scope.find(symbol_of(id))) return *v;
      return lookup_in(id.name, symbol_of(id), scope);
    }
    case Expr::Kind::BinOp:
      return eval_binop(e.as<expr::BinOp>(), scope);
    case Expr::Kind::Index:
      return eval_index(e.as<expr::Index>(), scope);
    case Expr::Kind::Call:
      return eval_call(e.as<expr::Call>(), scope);
    default:
      return eval_other(e, scope);
  }
}

template <class Scope>
inline bool Interpreter::eval_into(const Expr& e, Scope& scope, Value& out, EvalResult& flow_out) {
  if (step_budget == 0 && simple_value(e, scope, out)) return true;
  return eval_into_slow(e, scope, out, flow_out);
}

template <class Scope>
bool Interpreter::eval_into_slow(const Expr& e, Scope& scope, Value& out, EvalResult& flow_out) {
  EvalResult r = eval_in(e, scope);
  if (r.is_flow()) {
    flow_out = std::move(r);
    return false;
  }
  out = r.take_value();
  return true;
}

template <class Scope>
EvalResult Interpreter::eval_if(const expr::If& s, Scope& scope, BlockMode mode) {
  int truth = step_budget == 0 ? number_truth(*s.cond, scope) : -1;
  if (truth < 0) {
    EvalResult c = eval_in(*s.cond, scope);
    if (c.is_flow()) return c;
    truth = c.value().is_truthy() ? 1 : 0;
  }
  if (truth != 0) {
    // `if c { return x }` in a call's body: the value ends the call.
    if (mode == BlockMode::CallNested && s.then.size() == 1 && step_budget == 0) {
      const auto* ret = s.then.front().get_if<stmt::Return>();
      Value v;
      if (ret != nullptr && simple_value(ret->value, scope, v)) {
        call_returned_ = true;
        return v;
      }
    }
    return run_block(s.then, scope, mode);
  }
  for (const auto& elif : s.elseifs) {
    EvalResult ec = eval_in(elif.cond, scope);
    if (ec.is_flow()) return ec;
    if (ec.value().is_truthy()) return run_block(elif.body, scope, mode);
  }
  if (s.else_body) return run_block(*s.else_body, scope, mode);
  return Value::unit();
}

template <class Scope>
EvalResult Interpreter::eval_while(const expr::While& w, Scope& scope) {
  const BlockPlan* plan = nullptr;
  if constexpr (std::is_same_v<Scope, Frame>)
    plan = cached_block_plan(w.plan, w.body, scope.layout());
  bool planned = plan != nullptr;
  // The code of a number comparison (made by its first reading), run straight.
  const NumberCode* cond_code = nullptr;
  const auto* cond_binop = w.cond->template get_if<expr::BinOp>();
  if (cond_binop != nullptr && (cond_binop->op < InfixOp::Eq || cond_binop->op > InfixOp::Ge))
    cond_binop = nullptr;
  bool cond_looked = false;
  // A code of two leaves, copied here (see run_two_leaves).
  bool cond_two = false;
  NumberCode::Step cond_pair[2];
  for (;;) {
    int truth = -1;
    if constexpr (std::is_same_v<Scope, Frame>) {
      double x = 0;
      if (step_budget == 0 &&
          (cond_two ? run_two_leaves(cond_pair, scope, x)
                    : cond_code != nullptr && run_number_code(*cond_code, scope, x)))
        truth = x != 0 ? 1 : 0;
    }
    if (truth < 0 && step_budget == 0) {
      truth = number_truth(*w.cond, scope);
      if constexpr (std::is_same_v<Scope, Frame>) {
        if (!cond_looked && cond_binop != nullptr) {
          cond_code = number_code_for(*cond_binop, scope.layout());
          cond_looked = true;
          if (cond_code != nullptr && cond_code->two_leaves) {
            cond_two = true;
            cond_pair[0] = cond_code->steps[0];
            cond_pair[1] = cond_code->steps[1];
          }
        }
      }
    }
    if (truth < 0) {
      EvalResult c = eval_in(*w.cond, scope);
      if (c.is_flow()) return c;
      truth = c.value().is_truthy() ? 1 : 0;
    }
    if (truth == 0) return Value::unit();
    EvalResult r;
    if constexpr (std::is_same_v<Scope, Frame>) {
      if (plan != nullptr && step_budget == 0) {
        if (!run_plan(*plan, scope, r)) return after_loop_body(std::move(r));
        continue;
      }
      r = run_block(w.body, scope, BlockMode::Plain);
      // After one pass every bind of the body has interned its name.
      if (!planned && step_budget == 0) {
        plan = make_block_plan(w.plan, w.body, scope.layout());
        planned = true;
      }
    } else {
      r = run_block(w.body, scope, BlockMode::Plain);
    }
    if (r.is_flow()) return after_loop_body(std::move(r));
  }
}

// An operand of eval_operation, as eval_into gives it: an operation off the
// number path or a call is evaluated without a result record of its own.
template <class Scope>
bool Interpreter::eval_operand(const Expr& e, Scope& scope, Value& out, EvalResult& flow_out) {
  if (step_budget != 0) return eval_into_slow(e, scope, out, flow_out);
  if (simple_value(e, scope, out)) return true;
  if (const auto* b = e.get_if<expr::BinOp>()) return eval_operation(*b, scope, out, flow_out);
  const auto* call = e.get_if<expr::Call>();
  const auto* index = call == nullptr ? e.get_if<expr::Index>() : nullptr;
  if (index != nullptr) {
    // What eval_index reads in place: a list bound to a name at a plain number.
    if (const auto* id = index->object->get_if<expr::Ident>()) {
      const Value* list = scope.find(symbol_of(*id));
      double d = 0;
      if (list != nullptr && list->is_list() && plain_number(*index->index, scope, d)) {
        const std::uint64_t i = to_index(d);
        if (i < list->items().size()) {
          out = list->items()[i];
          return true;
        }
      }
    }
  }
  if (call != nullptr || index != nullptr) {
    EvalResult r = call != nullptr ? eval_call(*call, scope) : eval_index(*index, scope);
    if (r.is_flow()) {
      flow_out = std::move(r);
      return false;
    }
    out = r.take_value();
    return true;
  }
  return eval_into_slow(e, scope, out, flow_out);
}

// What eval_binop gives past the number path, into `out`; false with the
// flow in `flow_out` when it stops.
template <class Scope>
bool Interpreter::eval_operation(const expr::BinOp& b, Scope& scope, Value& out,
                                 EvalResult& flow_out) {
  if (b.links > kShortChain) {
    EvalResult v = eval_chain(b, scope);
    if (v.is_flow()) {
      flow_out = std::move(v);
      return false;
    }
    out = v.take_value();
    return true;
  }
  Value l, r;
  if (!eval_operand(*b.left, scope, l, flow_out) || !eval_operand(*b.right, scope, r, flow_out))
    return false;
  if (b.is_not) {
    out = Value::boolean(!l.is_truthy());
    return true;
  }
  if (l.is_number() && r.is_number() && number_op(b.op, l.num(), r.num(), out)) return true;
  EvalResult v = binary_op(b.op, std::move(l), std::move(r));
  if (v.is_flow()) {
    flow_out = std::move(v);
    return false;
  }
  out = v.take_value();
  return true;
}

// Runs a block by its plan; false with the flow in `flow_out` when it stops,
// else the value of a last step through run_block there (see make_block_plan).
// Each kind of step (and each common operator of a step on two leaves) jumps
// to the next step from a place of its own, so that the processor predicts
// each jump from the step it follows rather than from every step at once.
template <class Scope>
bool Interpreter::run_plan(const BlockPlan& plan, Scope& scope, EvalResult& flow_out) {
  // In the order of BlockPlan::Kind.
  static const void* const kStep[] = {&&arith,    &&operation, &&constant, &&name, &&branch,
                                      &&list_set, &&do_bind,   &&yield,    &&stmts};
  static_assert(std::size(kStep) == static_cast<std::size_t>(BlockPlan::Kind::Stmts) + 1);
  const BlockPlan::Step* step = plan.steps.data();
  const BlockPlan::Step* const end = step + plan.steps.size();
#define KEST_NEXT_STEP                                 \
  do {                                                 \
    if (++step == end) return true;                    \
    goto* kStep[static_cast<std::size_t>(step->kind)]; \
  } while (false)
  if (step == end) return true;
  goto* kStep[static_cast<std::size_t>(step->kind)];

arith : {
  double x = 0;
  if (step->two) {
    double a = 0, b = 0;
    if (!number_code_leaf(step->pair[0], scope, a) || !number_code_leaf(step->pair[1], scope, b))
      goto stmts;
    switch (step->pair[1].op) {
      case InfixOp::Add:
        scope.set_slot_number(step->slot, a + b);
        KEST_NEXT_STEP;
      case InfixOp::Sub:
        scope.set_slot_number(step->slot, a - b);
        KEST_NEXT_STEP;
      case InfixOp::Mul:
        scope.set_slot_number(step->slot, a * b);
        KEST_NEXT_STEP;
      default:
        x = number_code_op(step->pair[1].op, a, b);
        goto arith_done;
    }
  }
  if (!(step->code != nullptr ? run_number_code(*step->code, scope, x)
                              : number_binop(*step->binop, scope, x)))
    goto stmts;
arith_done:
  if (step->binop->op <= InfixOp::Rem)
    scope.set_slot_number(step->slot, x);
  else
    scope.set_slot(step->slot, Value::boolean(x != 0));
  KEST_NEXT_STEP;
}

operation : {
  // What eval_binop does past the number path; a bind that may append
  // to a bound text takes the ordinary path.
  const stmt::Bind& bind = *step->bind;
  if (bind.append_form != 1) {
    if (bind.append_form == 0) goto stmts;
    const Value* bound = scope.find(bind.sym);
    if (bound != nullptr && bound->is_str()) goto stmts;
  }
  Value v;
  if (!eval_operation(*step->binop, scope, v, flow_out)) return false;
  scope.set_slot(step->slot, std::move(v));
}
  KEST_NEXT_STEP;

constant:
  scope.set_slot_number(step->slot, step->constant);
  KEST_NEXT_STEP;

name : {
  const Value* v = scope.find(step->name);
  if (v == nullptr) goto stmts;
  Value copy = *v;
  scope.set_slot(step->slot, std::move(copy));
}
  KEST_NEXT_STEP;

branch : {
  const expr::If& branch = *step->branch;
  double x = 0;
  const int truth = (step->two ? run_two_leaves(step->pair, scope, x)
                               : step->code != nullptr && run_number_code(*step->code, scope, x))
                        ? (x != 0 ? 1 : 0)
                        : number_truth(*branch.cond, scope);
  if (truth < 0) goto stmts;
  const Block* chosen =
      truth != 0 ? &branch.then : (branch.else_body ? &*branch.else_body : nullptr);
  if (chosen != nullptr) {
    EvalResult r = run_block(*chosen, scope, BlockMode::Plain);
    if (r.is_flow()) {
      flow_out = std::move(r);
      return false;
    }
  }
  KEST_NEXT_STEP;
}

list_set : {
  // What try_in_place_list_update does, for arguments on the number path.
  const expr::Call& call = *step->call;
  const auto& callee = call.callee->as<expr::Ident>();
  if (builtins == nullptr || resolve_call_site(call, callee.name).in_place !=
                                 static_cast<std::uint8_t>(InPlaceListUpdate::Set))
    goto stmts;
  const Value* bound = scope.slot_value(step->slot);
  if (bound == nullptr || !bound->is_list()) goto stmts;
  if (step->index_slot >= 0 && scope.slot_held(step->index_slot).is_number()) {
    // A number operation on a number index, by its code.
    double x = 0;
    if (step->two ? run_two_leaves(step->pair, scope, x)
                  : step->code != nullptr && run_number_code(*step->code, scope, x)) {
      const std::uint64_t i = to_index(scope.slot_held(step->index_slot).num());
      Value* list = scope.slot_for_change(step->slot);
      if (i < list->items().size()) list->items_mut()[i].set_number(x);
      goto list_set_done;
    }
  }
  Value index, item;
  if (!simple_value(call.args[1], scope, index) || !index.is_number() ||
      !simple_value(call.args[2], scope, item))
    goto stmts;
  Value* list = scope.slot_for_change(step->slot);
  const std::uint64_t i = to_index(index.num());
  if (i < list->items().size()) list->items_mut()[i] = std::move(item);
}
list_set_done:
  KEST_NEXT_STEP;

do_bind : {
  EvalResult r = run_do_block(*step->block, scope);
  if (r.is_flow()) {
    flow_out = std::move(r);
    return false;
  }
  scope.set_slot(step->slot, r.take_value());
}
  KEST_NEXT_STEP;

yield : {
  double x = 0;
  if (step->two ? run_two_leaves(step->pair, scope, x)
                : step->code != nullptr && run_number_code(*step->code, scope, x)) {
    if (step->binop->op <= InfixOp::Rem && !flow_out.is_flow())
      flow_out.value().set_number(x);
    else
      flow_out = step->binop->op <= InfixOp::Rem ? Value::number(x) : Value::boolean(x != 0);
    KEST_NEXT_STEP;
  }
  Value v;
  if (!simple_value(*step->value, scope, v)) goto stmts;
  flow_out = std::move(v);
}
  KEST_NEXT_STEP;

stmts : {
  EvalResult r = run_stmts(step->begin, step->end, scope, BlockMode::Plain);
  if (r.is_flow()) {
    flow_out = std::move(r);
    return false;
  }
  if (step + 1 == end) flow_out = std::move(r);
}
  KEST_NEXT_STEP;
#undef KEST_NEXT_STEP
}

// A do block inside a frame works on the frame under a checkpoint.
EvalResult Interpreter::run_do_block(const expr::Do& d, Frame& scope) {
  const BlockPlan* plan =
      step_budget == 0 ? cached_block_plan(d.plan, d.body, scope.layout()) : nullptr;
  std::size_t mark = scope.mark();
  EvalResult r;
  if (plan != nullptr) {
    run_plan(*plan, scope, r);
  } else {
    r = exec_in(d.body, scope);
    // After one run every bind of the body has interned its name.
    if (step_budget == 0 && !d.plan) make_block_plan(d.plan, d.body, scope.layout(), true);
  }
  scope.rollback(mark);
  return r;
}

template <class Scope>
EvalResult Interpreter::eval_binop(const expr::BinOp& b, Scope& scope) {
  if (b.links > kShortChain) return eval_chain(b, scope);
  // Without a step budget the operands' own steps need no counting.
  double x = 0;
  if (step_budget == 0 && number_binop(b, scope, x)) {
    if (b.op <= InfixOp::Rem) return Value::number(x);
    return Value::boolean(x != 0);
  }
  EvalResult l = eval_in(*b.left, scope);
  if (l.is_flow()) return l;
  EvalResult r = eval_in(*b.right, scope);
  if (r.is_flow()) return r;
  if (b.is_not) return Value::boolean(!l.value().is_truthy());
  if (l.value().is_number() && r.value().is_number()) {
    Value out;
    if (number_op(b.op, l.value().num(), r.value().num(), out)) return out;
  }
  return binary_op(b.op, l.take_value(), r.take_value());
}

// A long chain of operations in a loop: the first operand, then each link
// on the value so far and its right operand, as eval_binop's recursion along
// the chain computes them. The steps of the inner links, which eval_in would
// count on the way down, are counted first (the top's was counted already).
template <class Scope>
EvalResult Interpreter::eval_chain(const expr::BinOp& top, Scope& scope) {
  const std::vector<const expr::BinOp*> links = chain_links(top);
  if (!charge_steps(links.size() - 1)) return error_result("step limit exceeded");
  EvalResult acc = eval_in(*links.front()->left, scope);
  if (acc.is_flow()) return acc;
  for (const expr::BinOp* b : links) {
    EvalResult r = eval_in(*b->right, scope);
    if (r.is_flow()) return r;
    if (b->is_not) {
      acc = Value::boolean(!acc.value().is_truthy());
      continue;
    }
    if (acc.value().is_number() && r.value().is_number()) {
      Value out;
      if (number_op(b->op, acc.value().num(), r.value().num(), out)) {
        acc = std::move(out);
        continue;
      }
    }
    acc = binary_op(b->op, acc.take_value(), r.take_value());
    if (acc.is_flow()) return acc;
  }
  return acc;
}

template <class Scope>
EvalResult Interpreter::eval_other(const Expr& e, Scope& scope) {
  switch (e.kind()) {
    case Expr::Kind::Ref:
      return eval_in(*e.as<expr::Ref>().inner, scope);
    case Expr::Kind::Await:
      return eval_in(*e.as<expr::Await>().inner, scope);
    case Expr::Kind::Str: {
      const auto& literal = e.as<expr::Str>();
      if (!literal.value)
        literal.value = std::make_shared<const TextLiteral>(Value::str(literal.text));
      return literal.value->value;
    }
    case Expr::Kind::Number:
      return Value::number(e.as<expr::Number>().value);
    case Expr::Kind::Bool:
      return Value::boolean(e.as<expr::Bool>().value);
    case Expr::Kind::Unit:
    case Expr::Kind::Asm:
      return Value::unit();
    case Expr::Kind::Ident: {
      const auto& id = e.as<expr::Ident>();
      if (const Value* v = scope.find(symbol_of(id))) return *v;
      return lookup_in(id.name, symbol_of(id), scope);
    }
    case Expr::Kind::Path: {
      const auto& p = e.as<expr::Path>();
      if (p.segments.size() == 1) return lookup_in(p.segments[0], intern(p.segments[0]), scope);
      return Value::str(join_path(p.segments));
    }
    case Expr::Kind::Do: {
      // A do block works on a copy of the scope: whatever it binds is undone.
      const auto& d = e.as<expr::Do>();
      // A block of one simple value (often a name: `do { f }(x)`) binds nothing.
      if (d.body.size() == 1 && step_budget == 0) {
        const auto* es = d.body.front().get_if<stmt::ExprStmt>();
        Value v;
        if (es != nullptr && simple_value(es->expr, scope, v)) return v;
      }
      if constexpr (std::is_same_v<Scope, ScopeMap>) {
        // A frame over the scope, dropped at the end.
        if (!d.layout) d.layout = make_frame_layout(d.body, nullptr);
        Frame frame(*d.layout, &scope);
        return exec_in(d.body, frame);
      } else {
        return run_do_block(d, scope);
      }
    }
    case Expr::Kind::If:
      return eval_if(e.as<expr::If>(), scope, BlockMode::Plain);
    case Expr::Kind::For:
      return eval_for(e.as<expr::For>(), scope);
    case Expr::Kind::While:
      return eval_while(e.as<expr::While>(), scope);
    case Expr::Kind::Match:
      return eval_match(e.as<expr::Match>(), scope);
    case Expr::Kind::Call:
      return eval_call(e.as<expr::Call>(), scope);
    case Expr::Kind::MethodCall: {
      const auto& m = e.as<expr::MethodCall>();
      EvalResult recv = eval_in(*m.receiver, scope);
      if (recv.is_flow()) return recv;
      ValueList args;
      args.reserve(m.args.size());
      for (const Expr& a : m.args) {
        EvalResult v = eval_in(a, scope);
        if (v.is_flow()) return v;
        args.push_back(v.take_value());
      }
      return call_method(recv.take_value(), m.method, std::move(args));
    }
    case Expr::Kind::Range: {
      std::int64_t lo = 0, hi = 0;
      if (auto f = range_bounds(*this, e.as<expr::Range>(), scope, lo, hi)) return std::move(*f);
      ValueList items;
      if (hi > lo) {
        // Differences beyond the signed range saturate: such a range is too large anyway.
        std::int64_t n = (lo < 0 && hi > INT64_MAX + lo) ? INT64_MAX : hi - lo;
        if (n > kMaxRangeElements)
          return error_result(fmt::format("range too large: {} elements", n));
        // Under a step budget each element built costs a step.
        if (!charge_steps(static_cast<std::uint64_t>(n)))
          return error_result("step limit exceeded");
        items.reserve(static_cast<size_t>(n));
        for (std::int64_t i = lo; i < hi; ++i)
          items.push_back(Value::number(static_cast<double>(i)));
      }
      return Value::list(std::move(items));
    }
    case Expr::Kind::BinOp:
      return eval_binop(e.as<expr::BinOp>(), scope);
    case Expr::Kind::Array: {
      ValueList items;
      const auto& elements = e.as<expr::Array>().elements;
      items.reserve(elements.size());
      for (const Expr& x : elements) {
        EvalResult v = eval_in(x, scope);
        if (v.is_flow()) return v;
        items.push_back(v.take_value());
      }
      return Value::list(std::move(items));
    }
    case Expr::Kind::Index:
      return eval_index(e.as<expr::Index>(), scope);
    case Expr::Kind::Closure: {
      const auto& c = e.as<expr::Closure>();
      if (!c.body_block) {
        Block body;
        body.push_back(Stmt{stmt::ExprStmt{*c.body}});
        c.body_block = std::make_shared<const Block>(std::move(body));
      }
      if (!c.layout) c.layout = make_closure_layout(c, *c.body_block);
      Value fn = Value::fn(c.params, c.body_block, captured_scope(*c.layout, scope));
      fn.fn().layout = c.layout;
      return fn;
    }
  }
  return Value::unit();
}

template <class Scope>
EvalResult Interpreter::eval_for(const expr::For& loop, Scope& scope) {
  if (loop.var_sym == 0) loop.var_sym = intern(loop.var);
  const Symbol var = loop.var_sym;
  const BlockPlan* plan = nullptr;
  if constexpr (std::is_same_v<Scope, Frame>)
    plan = cached_block_plan(loop.plan, loop.body, scope.layout());
  bool planned = plan != nullptr;

  // One pass: the body runs on a copy of the loop's scope plus the variable.
  auto pass = [&](Value element, bool& stop) -> std::optional<EvalResult> {
    // Each pass costs a step, so that a loop with an empty body meets the budget too.
    if (!charge_steps(1)) {
      stop = true;
      return error_result("step limit exceeded");
    }
    std::size_t mark = scope.mark();
    scope.insert(var, std::move(element));
    EvalResult r;
    if constexpr (std::is_same_v<Scope, Frame>) {
      if (plan != nullptr && step_budget == 0) {
        run_plan(*plan, scope, r);
      } else {
        r = exec_in(loop.body, scope);
        // After one pass every bind of the body has interned its name.
        if (!planned && step_budget == 0) {
          plan = make_block_plan(loop.plan, loop.body, scope.layout());
          planned = true;
        }
      }
    } else {
      r = exec_in(loop.body, scope);
    }
    scope.rollback(mark);
    if (r.is_flow()) {
      stop = true;
      if (r.flow().kind == Flow::Kind::Break) return std::nullopt;
      return r;
    }
    return std::nullopt;
  };

  bool stop = false;
  // A literal range is walked without building the list.
  if (const auto* range = loop.iter->get_if<expr::Range>()) {
    std::int64_t lo = 0, hi = 0;
    if (auto f = range_bounds(*this, *range, scope, lo, hi)) return std::move(*f);
    for (std::int64_t i = lo; i < hi && !stop; ++i) {
      if constexpr (std::is_same_v<Scope, Frame>) {
        const int var_slot = scope.layout().slot(var);
        if (plan != nullptr && step_budget == 0 && var_slot >= 0) {
          // The passes after the first, by the plan. The variable is kept
          // under a checkpoint of its own, so that a pass needs to undo only
          // what its body changed.
          const std::size_t loop_mark = scope.mark();
          for (; i < hi; ++i) {
            scope.set_slot_number(var_slot, static_cast<double>(i));
            const std::size_t mark = scope.mark();
            EvalResult r;
            const bool more = run_plan(*plan, scope, r);
            scope.rollback(mark);
            if (!more) {
              scope.rollback(loop_mark);
              return after_loop_body(std::move(r));
            }
          }
          scope.rollback(loop_mark);
          return Value::unit();
        }
      }
      if (auto r = pass(Value::number(static_cast<double>(i)), stop)) return std::move(*r);
    }
    return Value::unit();
  }

  EvalResult it = eval_in(*loop.iter, scope);
  if (it.is_flow()) return it;
  Value seq = it.take_value();
  switch (seq.kind()) {
    case ValueKind::Str: {
      const std::string& text = seq.text();  // `seq` keeps the text alive
      size_t pos = 0;
      char32_t c = 0;
      while (!stop && next_code_point(text, pos, c)) {
        if (auto r = pass(char_value(c), stop)) return std::move(*r);
      }
      return Value::unit();
    }
    case ValueKind::Number: {
      std::int64_t n = to_count(seq.num());
      for (std::int64_t i = 0; i < n && !stop; ++i) {
        if (auto r = pass(Value::number(static_cast<double>(i)), stop)) return std::move(*r);
      }
      return Value::unit();
    }
    case ValueKind::List: {
      // `seq` shares the sequence; changes made by the body copy it first.
      const ValueList& items = seq.items();
      for (size_t i = 0; i < items.size() && !stop; ++i) {
        if (auto r = pass(items[i], stop)) return std::move(*r);
      }
      return Value::unit();
    }
    default:
      return error_result(fmt::format("cannot iterate over {}", seq.to_debug_string()));
  }
}

template <class Scope>
EvalResult Interpreter::eval_index(const expr::Index& index, Scope& scope) {
  // A list bound to a name, read in place at a plain number (see plain_number).
  if (step_budget == 0) {
    if (const auto* id = index.object->get_if<expr::Ident>()) {
      const Value* list = scope.find(symbol_of(*id));
      double d = 0;
      if (list != nullptr && list->is_list() && plain_number(*index.index, scope, d)) {
        const std::uint64_t i = to_index(d);
        if (i < list->items().size()) return list->items()[i];
      }
    }
  }
  EvalResult obj = eval_in(*index.object, scope);
  if (obj.is_flow()) return obj;
  EvalResult idx = eval_in(*index.index, scope);
  if (idx.is_flow()) return idx;
  double d = 0;
  if (idx.value().is_number())
    d = idx.value().num();
  else if (auto f = to_number(idx.value(), d))
    return std::move(*f);
  std::uint64_t i = to_index(d);
  const Value& v = obj.value();
  if (v.is_list()) {
    const ValueList& items = v.items();
    if (i < items.size()) return items[i];
    return error_result(fmt::format("index {} out of bounds", i));
  }
  if (v.is_str()) {
    const std::string& text = v.text();
    size_t pos = 0;
    char32_t c = 0;
    std::uint64_t k = 0;
    while (next_code_point(text, pos, c)) {
      if (k++ == i) return char_value(c);
    }
    return error_result(fmt::format("index {} out of bounds", i));
  }
  return error_result(fmt::format("cannot index {}", v.to_debug_string()));
}

template <class Scope>
EvalResult Interpreter::eval_match(const expr::Match& m, Scope& scope) {
  EvalResult s = eval_in(*m.scrutinee, scope);
  if (s.is_flow()) return s;
  const Value& v = s.value();
  for (const MatchArm& arm : m.arms) {
    ScopeMap bound;
    if (!match_pattern(arm.pattern, v, bound)) continue;
    std::size_t mark = scope.mark();
    scope.extend(bound);
    EvalResult r = eval_in(arm.body, scope);
    scope.rollback(mark);
    return r;
  }
  return Value::unit();
}

template <class Scope>
EvalResult Interpreter::eval_call(const expr::Call& call, Scope& scope) {
  const std::string* name = nullptr;
  if (const auto* id = call.callee->get_if<expr::Ident>()) {
    name = &id->name;
  } else if (const auto* path = call.callee->get_if<expr::Path>()) {
    if (call.site.name.empty()) call.site.name = join_path(path->segments);
    name = &call.site.name;
  }
  EvalResult flow;
  if (name != nullptr && !timing_calls()) {
    const expr::CallSite& site = resolve_call_site(call, *name);
    if (site.kind == static_cast<std::uint8_t>(CallTarget::UserFunction)) {
      // The arguments go straight into the callee's frame.
      const auto& def = *static_cast<const FnDef*>(site.target);
      const FrameLayout& layout = fn_layout(def);
      const std::size_t params = def.param_slots.size();
      // A body that is one number operation: its code on the arguments is the
      // whole call (it can neither fail nor reach the call stack); when it
      // gives up, the body runs as usual on the same arguments.
      const NumberCode* leaf = step_budget == 0 ? leaf_code(def) : nullptr;
      if (leaf != nullptr && layout.names.size() <= ArgSlots::kMax) {
        ArgSlots slots(layout);
        for (std::size_t i = 0; i < call.args.size(); ++i) {
          Value v;
          if (!eval_into(call.args[i], scope, v, flow)) return flow;
          if (i < params) {
            const int k = def.param_slots[i];
            slots.values[k] = std::move(v);
            slots.bound[k] = true;
          }
        }
        if (auto f = enter_call()) return std::move(*f);
        double x = 0;
        const bool done = run_number_code(*leaf, slots, x);
        --call_depth;
        if (done) return def.leaf_state == 3 ? Value::boolean(x != 0) : Value::number(x);
        Frame frame(layout, nullptr);
        for (std::size_t k = 0; k < layout.names.size(); ++k) {
          if (slots.bound[k]) frame.set_slot(static_cast<int>(k), std::move(slots.values[k]));
        }
        return run_user_function(def, site.stack_name, frame);
      }
      Frame frame(layout, nullptr);
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        Value v;
        if (!eval_into(call.args[i], scope, v, flow)) return flow;
        if (i < params) frame.set_slot(def.param_slots[i], std::move(v));
      }
      return run_user_function(def, site.stack_name, frame);
    }
    if (site.kind == static_cast<std::uint8_t>(CallTarget::Builtin)) {
      const BuiltinRef ref{site.id, site.extra};
      if (site.target != nullptr && call.args.size() == 1) {
        // A builtin of one number (sqrt, floor, ...) on a number: its
        // function straight, with no argument list.
        Value v;
        if (!eval_into(call.args[0], scope, v, flow)) return flow;
        if (v.is_number())
          return Value::number((*static_cast<const NumberFn*>(site.target))(v.num()));
        ValueList args = take_arg_list();
        args.push_back(std::move(v));
        EvalResult r = builtins->call(*this, ref, *name, args);
        give_arg_list(std::move(args));
        return r;
      }
      ValueList args = take_arg_list();
      for (const Expr& a : call.args) {
        Value v;
        if (!eval_into(a, scope, v, flow)) {
          give_arg_list(std::move(args));
          return flow;
        }
        args.push_back(std::move(v));
      }
      EvalResult r = builtins->call(*this, ref, *name, args);
      give_arg_list(std::move(args));
      return r;
    }
  }
  if (name == nullptr && call.args.size() <= kInlineArgs) {
    // A function value with few arguments: no list is built.
    std::array<Value, kInlineArgs> args;
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      if (!eval_into(call.args[i], scope, args[i], flow)) return flow;
    }
    EvalResult callee = eval_in(*call.callee, scope);
    if (callee.is_flow()) return callee;
    return call_fn_value(callee.value(), args.data(), call.args.size());
  }
  ValueList args;
  args.reserve(call.args.size());
  for (const Expr& a : call.args) {
    EvalResult v = eval_in(a, scope);
    if (v.is_flow()) return v;
    args.push_back(v.take_value());
  }
  if (name != nullptr) return timed_call(*this, *name, std::move(args));
  EvalResult callee = eval_in(*call.callee, scope);
  if (callee.is_flow()) return callee;
  return call_value(callee.take_value(), std::move(args));
}

// What exec_in gives for the body of a call; the steps that give up (a
// condition that is no number comparison, a returned value off the number
// path) hand the rest of the body to run_stmts, which reads them afresh.
EvalResult Interpreter::run_body(const FnDef& def, Frame& frame) {
  const Block& body = *def.body;
  const Stmt* const begin = body.data();
  const Stmt* const end = begin + body.size();
  const Stmt* here = begin;
  if (step_budget == 0) {
    for (const FnDef::BodyStep& step : def.body_steps) {
      if (step.branch != nullptr) {
        const int truth = number_truth(*step.branch->cond, frame);
        if (truth < 0) break;
        if (truth == 0) {
          // A false `if` that ends the body is its value: unit.
          if (++here == end) return Value::unit();
          continue;
        }
        Value v;
        if (simple_value(*step.value, frame, v)) return v;
        break;
      }
      Value v;
      if (simple_value(*step.value, frame, v)) return v;
      if (const auto* b = step.value->get_if<expr::BinOp>()) return eval_binop(*b, frame);
      return eval_in(*step.value, frame);
    }
  }
  return run_stmts(here, end, frame, BlockMode::CallBody);
}

template <class Scope>
EvalResult Interpreter::exec_in(const Block& body, Scope& scope, bool body_of_call) {
  return run_block(body, scope, body_of_call ? BlockMode::CallBody : BlockMode::Plain);
}

template <class Scope>
EvalResult Interpreter::run_block(const Block& body, Scope& scope, BlockMode mode) {
  return run_stmts(body.data(), body.data() + body.size(), scope, mode);
}

template <class Scope>
EvalResult Interpreter::run_stmts(const Stmt* begin, const Stmt* end, Scope& scope,
                                  BlockMode mode) {
  // The block's value is its last statement's when that is an expression.
  const Stmt* const last = begin == end ? nullptr : end - 1;
  for (const Stmt* it = begin; it != end; ++it) {
    const Stmt& s = *it;
    if (const auto* es = s.get_if<stmt::ExprStmt>()) {
      const auto* branch = es->expr.get_if<expr::If>();
      if (branch != nullptr && mode != BlockMode::Plain) {
        // A return in the chosen branch ends the call without a flow.
        if (!charge_steps(1)) return error_result("step limit exceeded");
        EvalResult r = eval_if(*branch, scope, BlockMode::CallNested);
        if (call_returned_) {
          if (mode == BlockMode::CallBody) call_returned_ = false;
          return r;
        }
        if (r.is_flow() || &s == last) return r;
        continue;
      }
      if (step_budget == 0) {
        // A simple value has no effect: only the last one is kept.
        Value v;
        if (simple_value(es->expr, scope, v)) {
          if (&s == last) return v;
          continue;
        }
      }
      EvalResult r = eval_in(es->expr, scope);
      if (r.is_flow() || &s == last) return r;
    } else if (const auto* ret = s.get_if<stmt::Return>()) {
      EvalResult r;
      if (step_budget != 0 || !simple_value(ret->value, scope, r.value())) {
        r = eval_in(ret->value, scope);
      }
      if (r.is_flow() || mode == BlockMode::CallBody) return r;
      if (mode == BlockMode::CallNested) {
        call_returned_ = true;
        return r;
      }
      return Flow::ret(r.take_value());
    } else {
      const auto& bind = s.as<stmt::Bind>();
      if (bind.sym == 0) bind.sym = intern(bind.name);
      // A simple value (see simple_value) has no in-place form.
      if (step_budget == 0) {
        Value v;
        if (simple_value(bind.value, scope, v)) {
          scope.insert(bind.sym, std::move(v));
          continue;
        }
      }
      EvalResult flow;
      // The in-place forms are a call or a `+` (a text append seen once not to
      // be one is marked so).
      const bool maybe_list = bind.value.is<expr::Call>();
      // A form known to append is tried only on a bound text.
      bool maybe_text = !maybe_list && bind.append_form != 1;
      if (maybe_text && bind.append_form == 2) {
        const Value* bound = scope.find(bind.sym);
        maybe_text = bound != nullptr && bound->is_str();
      }
      if (!(maybe_list && try_in_place_list_update(bind, scope, flow)) &&
          !(maybe_text && try_in_place_text_append(bind, scope, flow))) {
        EvalResult r = eval_in(bind.value, scope);
        if (r.is_flow()) return r;
        scope.insert(bind.sym, r.take_value());
      } else if (flow.is_flow()) {
        return flow;
      }
    }
  }
  return Value::unit();
}

EvalResult Interpreter::eval(const Expr& e, ScopeMap& scope) { return eval_in(e, scope); }
EvalResult Interpreter::exec_block(const Block& body, ScopeMap& scope) {
  return exec_in(body, scope);
}

template EvalResult Interpreter::eval_in(const Expr&, ScopeMap&);
template EvalResult Interpreter::eval_in(const Expr&, Frame&);
template EvalResult Interpreter::exec_in(const Block&, ScopeMap&, bool);
template EvalResult Interpreter::exec_in(const Block&, Frame&, bool);

}  // namespace kest
