// `bind xs = list_push(xs, v)` and `bind xs = list_set(xs, i, v)` change the
// list bound to xs in place, so that building a list in a loop costs no copy
// of the whole list. Every argument is evaluated exactly once either way.
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"

namespace kest {

bool Interpreter::try_in_place_list_update(const stmt::Bind& bind, ScopeMap& scope,
                                           EvalResult& flow_out) {
  const auto* call = bind.value.get_if<expr::Call>();
  if (call == nullptr) return false;
  const auto* callee = call->callee->get_if<expr::Ident>();
  if (callee == nullptr) return false;
  if (builtins == nullptr) return false;
  InPlaceListUpdate kind = builtins->in_place_list_update(callee->name);
  if (kind == InPlaceListUpdate::None) return false;
  bool is_push = kind == InPlaceListUpdate::Push;
  if (call->args.size() != (is_push ? 2u : 3u)) return false;
  const auto* target = call->args[0].get_if<expr::Ident>();
  if (target == nullptr || target->name != bind.name) return false;
  if (functions.count(callee->name) != 0) return false;
  const Value* bound = scope.find(bind.sym);
  if (bound == nullptr || !bound->is_list()) return false;

  // Evaluate the other arguments once, in order.
  ValueList rest;
  for (size_t i = 1; i < call->args.size(); ++i) {
    EvalResult r = eval(call->args[i], scope);
    if (r.is_flow()) {
      flow_out = std::move(r);
      return true;
    }
    rest.push_back(r.take_value());
  }

  Value* slot = scope.find_mut(bind.sym);
  if (slot == nullptr || !slot->is_list()) {
    // The arguments rebound the name: finish as an ordinary call of the builtin.
    EvalResult first = lookup_variable(bind.name, bind.sym, scope);
    if (first.is_flow()) {
      flow_out = std::move(first);
      return true;
    }
    ValueList args;
    args.push_back(first.take_value());
    for (Value& v : rest) args.push_back(std::move(v));
    EvalResult r = timed_call(*this, callee->name, std::move(args));
    if (r.is_flow()) {
      flow_out = std::move(r);
      return true;
    }
    scope.insert(bind.sym, r.take_value());
    return true;
  }

  if (is_push) {
    slot->items_mut().push_back(std::move(rest[0]));
    return true;
  }
  double d = 0;
  if (auto f = to_number(rest[0], d)) {
    flow_out = std::move(*f);
    return true;
  }
  std::uint64_t i = to_index(d);
  if (i < slot->items().size()) slot->items_mut()[i] = std::move(rest[1]);
  return true;
}

}  // namespace kest
