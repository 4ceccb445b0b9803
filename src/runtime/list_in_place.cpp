// In-place updates of a bound name: `bind xs = list_push(xs, v)` and
// `bind xs = list_set(xs, i, v)` change the list bound to xs in place, so that
// building a list in a loop costs no copy of the whole list; every argument is
// evaluated exactly once either way. `bind s = s + piece` appends to a text.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "runtime/frame.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"

namespace kest {

namespace {

// Items of at least this many bytes grow into room advised for huge pages.
constexpr std::size_t kHugeRoomBytes = std::size_t{4} << 20;
constexpr std::uintptr_t kPageBytes = 4096;

// Asks the system to back the whole pages of the room with huge pages. Only
// advice: where it is not taken, the room is ordinary memory.
void advise_huge_pages(const void* room, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(room);
  const std::uintptr_t first = (start + kPageBytes - 1) & ~(kPageBytes - 1);
  const std::uintptr_t last = (start + bytes) & ~(kPageBytes - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void grow_items(ValueList& items) {
  const std::size_t capacity = std::max<std::size_t>(items.capacity() * 2, 1);
  if (capacity * sizeof(Value) < kHugeRoomBytes) {
    items.reserve(capacity);
    return;
  }
  // The room is advised before anything is written to it.
  ValueList bigger;
  bigger.reserve(capacity);
  advise_huge_pages(bigger.data(), capacity * sizeof(Value));
  bigger.insert(bigger.end(), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
  items.swap(bigger);
}

template <class Scope>
bool Interpreter::try_in_place_list_update(const stmt::Bind& bind, Scope& scope,
                                           EvalResult& flow_out) {
  const auto* call = bind.value.get_if<expr::Call>();
  if (call == nullptr) return false;
  const auto* callee = call->callee->get_if<expr::Ident>();
  if (callee == nullptr) return false;
  if (builtins == nullptr) return false;
  // The site says which builtin the name selects, if no user function has it.
  const auto kind = static_cast<InPlaceListUpdate>(resolve_call_site(*call, callee->name).in_place);
  if (kind == InPlaceListUpdate::None) return false;
  bool is_push = kind == InPlaceListUpdate::Push;
  if (call->args.size() != (is_push ? 2u : 3u)) return false;
  const auto* target = call->args[0].get_if<expr::Ident>();
  if (target == nullptr) return false;
  // The bind's name is interned by now, so the argument may share its symbol.
  if (target->sym == 0 && target->name == bind.name) target->sym = bind.sym;
  if (target->sym != bind.sym) return false;
  const Value* bound = scope.find(bind.sym);
  if (bound == nullptr || !bound->is_list()) return false;

  // Evaluate the other arguments once, in order.
  std::array<Value, 2> rest;
  for (size_t i = 1; i < call->args.size(); ++i) {
    EvalResult r = eval_in(call->args[i], scope);
    if (r.is_flow()) {
      flow_out = std::move(r);
      return true;
    }
    rest[i - 1] = r.take_value();
  }

  Value* slot = scope.find_mut(bind.sym);
  if (slot == nullptr || !slot->is_list()) {
    // The arguments rebound the name: finish as an ordinary call of the builtin.
    EvalResult first = lookup_in(bind.name, bind.sym, scope);
    if (first.is_flow()) {
      flow_out = std::move(first);
      return true;
    }
    ValueList args;
    args.push_back(first.take_value());
    for (size_t i = 1; i < call->args.size(); ++i) args.push_back(std::move(rest[i - 1]));
    EvalResult r = timed_call(*this, callee->name, std::move(args));
    if (r.is_flow()) {
      flow_out = std::move(r);
      return true;
    }
    scope.insert(bind.sym, r.take_value());
    return true;
  }

  if (is_push) {
    push_item(slot->items_mut(1), std::move(rest[0]));
    return true;
  }
  double d = 0;
  if (rest[0].is_number()) {
    d = rest[0].num();
  } else if (auto f = to_number(rest[0], d)) {
    flow_out = std::move(*f);
    return true;
  }
  std::uint64_t i = to_index(d);
  if (i < slot->items().size()) slot->items_mut()[i] = std::move(rest[1]);
  return true;
}

}  // namespace kest

namespace kest {
namespace {

// Whether evaluating `e` may run an `if` or a `while`, the only forms that
// bind into the enclosing scope (closure bodies do not run when made).
bool may_rebind(const Expr& e);

bool block_may_rebind(const Block& body) {
  for (const Stmt& s : body) {
    if (const auto* es = s.get_if<stmt::ExprStmt>()) {
      if (may_rebind(es->expr)) return true;
    } else if (const auto* ret = s.get_if<stmt::Return>()) {
      if (may_rebind(ret->value)) return true;
    } else if (may_rebind(s.as<stmt::Bind>().value)) {
      return true;
    }
  }
  return false;
}

bool any_may_rebind(const std::vector<Expr>& es) {
  for (const Expr& e : es)
    if (may_rebind(e)) return true;
  return false;
}

bool may_rebind(const Expr& e) {
  switch (e.kind()) {
    case Expr::Kind::If:
    case Expr::Kind::While:
      return true;
    case Expr::Kind::Str:
    case Expr::Kind::Number:
    case Expr::Kind::Bool:
    case Expr::Kind::Unit:
    case Expr::Kind::Asm:
    case Expr::Kind::Ident:
    case Expr::Kind::Path:
    case Expr::Kind::Closure:
      return false;
    case Expr::Kind::Ref:
      return may_rebind(*e.as<expr::Ref>().inner);
    case Expr::Kind::Await:
      return may_rebind(*e.as<expr::Await>().inner);
    case Expr::Kind::Do:
      return block_may_rebind(e.as<expr::Do>().body);
    case Expr::Kind::For: {
      const auto& f = e.as<expr::For>();
      return may_rebind(*f.iter) || block_may_rebind(f.body);
    }
    case Expr::Kind::Match: {
      const auto& m = e.as<expr::Match>();
      if (may_rebind(*m.scrutinee)) return true;
      for (const MatchArm& arm : m.arms)
        if (may_rebind(arm.body)) return true;
      return false;
    }
    case Expr::Kind::Call: {
      const auto& c = e.as<expr::Call>();
      return may_rebind(*c.callee) || any_may_rebind(c.args);
    }
    case Expr::Kind::MethodCall: {
      const auto& m = e.as<expr::MethodCall>();
      return may_rebind(*m.receiver) || any_may_rebind(m.args);
    }
    case Expr::Kind::Range: {
      const auto& r = e.as<expr::Range>();
      return may_rebind(*r.start) || may_rebind(*r.end);
    }
    case Expr::Kind::BinOp: {
      // Along a chain in a loop: a long one would recurse once per link.
      const std::vector<const expr::BinOp*> links = chain_links(e.as<expr::BinOp>());
      if (may_rebind(*links.front()->left)) return true;
      for (const expr::BinOp* link : links)
        if (may_rebind(*link->right)) return true;
      return false;
    }
    case Expr::Kind::Array:
      return any_may_rebind(e.as<expr::Array>().elements);
    case Expr::Kind::Index: {
      const auto& i = e.as<expr::Index>();
      return may_rebind(*i.object) || may_rebind(*i.index);
    }
  }
  return true;
}

// At most this many operands are appended in place; longer chains take the
// ordinary path.
constexpr std::size_t kMaxAppendOperands = 8;
using AppendOperands = std::array<const Expr*, kMaxAppendOperands>;

// The operands of `name + a + b ...` (a left-leaning chain of `+` that starts
// at the name), in order of evaluation; false for any other form.
bool append_operands(const Expr& e, const std::string& name, AppendOperands& out,
                     std::size_t& count) {
  if (const auto* id = e.get_if<expr::Ident>()) return id->name == name;
  const auto* b = e.get_if<expr::BinOp>();
  if (b == nullptr || b->op != InfixOp::Add || b->is_not) return false;
  if (b->links > kMaxAppendOperands) return false;  // too long; and no recursion along it
  if (!append_operands(*b->left, name, out, count) || count == kMaxAppendOperands) return false;
  out[count++] = b->right.get();
  return true;
}

}  // namespace

// `bind s = s + a + b` on a bound text appends to it in place when the scope
// holds the only reference, so building a text piece by piece is linear.
// Appending to a text never fails, and the operands cannot rebind `s` (that
// form is left to the ordinary path), so evaluating the operands first and
// then appending gives what the ordinary evaluation gives.
template <class Scope>
bool Interpreter::try_in_place_text_append(const stmt::Bind& bind, Scope& scope,
                                           EvalResult& flow_out) {
  if (bind.append_form == 1) return false;
  if (bind.append_form == 2) {
    // Only a bound text is appended to; anything else takes the ordinary path.
    const Value* bound = scope.find(bind.sym);
    if (bound == nullptr || !bound->is_str()) return false;
  }
  AppendOperands operands{};
  std::size_t count = 0;
  if (!append_operands(bind.value, bind.name, operands, count) || count == 0) {
    bind.append_form = 1;
    return false;
  }
  if (bind.append_form == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      if (may_rebind(*operands[i])) {
        bind.append_form = 1;
        return false;
      }
    }
    bind.append_form = 2;
    const Value* bound = scope.find(bind.sym);
    if (bound == nullptr || !bound->is_str()) return false;
  }

  // The ordinary path would evaluate each `+` and the name first: the same steps.
  for (std::size_t i = 0; i <= count; ++i) {
    if (!charge_steps(1)) {
      flow_out = error_result("step limit exceeded");
      return true;
    }
  }
  std::array<Value, kMaxAppendOperands> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    EvalResult r = eval_in(*operands[i], scope);
    if (r.is_flow()) {
      flow_out = std::move(r);
      return true;
    }
    pieces[i] = r.take_value();
  }

  // Every piece is measured before the text changes: a `+` past the limit
  // fails, as the ordinary path's would, and leaves the bound text as it was.
  std::array<std::string, kMaxAppendOperands> shown;
  std::array<std::string_view, kMaxAppendOperands> backs;
  Value* slot = scope.find_mut(bind.sym);
  std::size_t length = slot->text().size();
  for (std::size_t i = 0; i < count; ++i) {
    if (pieces[i].is_str()) {
      backs[i] = pieces[i].text();
    } else {
      pieces[i].fmt_display(shown[i]);
      backs[i] = shown[i];
    }
    if (length + backs[i].size() > kMaxTextBytes) {
      flow_out = error_result(text_too_long_message(length, backs[i].size()));
      return true;
    }
    length += backs[i].size();
  }
  std::string* text = slot->unique_text();
  if (text == nullptr) {
    // Shared: the first append makes a private copy.
    *slot = Value::str(slot->text());
    text = slot->unique_text();
  }
  for (std::size_t i = 0; i < count; ++i) text->append(backs[i]);
  return true;
}

template bool Interpreter::try_in_place_list_update(const stmt::Bind&, ScopeMap&, EvalResult&);
template bool Interpreter::try_in_place_list_update(const stmt::Bind&, Frame&, EvalResult&);
template bool Interpreter::try_in_place_text_append(const stmt::Bind&, ScopeMap&, EvalResult&);
template bool Interpreter::try_in_place_text_append(const stmt::Bind&, Frame&, EvalResult&);

}  // namespace kest
