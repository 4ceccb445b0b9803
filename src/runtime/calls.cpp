// Calls by name, calls of function values and the constructors.
#include <fmt/format.h>

#include "runtime/frame.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/number_path.hpp"

namespace kest {
namespace {

// "Shape::Circle" gives "Circle" and "a::b::c" gives "c"; a name without "::" comes back whole.
std::string_view after_last_separator(std::string_view name) {
  size_t sep = name.rfind("::");
  return sep == std::string_view::npos ? name : name.substr(sep + 2);
}

// Maps the outcome of a function body to the call's result.
EvalResult finish_call(EvalResult body) {
  // A Return flow becomes its carried value; errors and every other flow or value pass through
  // unchanged.
  if (body.is_flow() && body.flow().kind == Flow::Kind::Return) return body.flow().value;
  return body;
}

}  // namespace

// Names are tried in a fixed order: a user function hides a builtin, a builtin hides a struct
// constructor, and that hides an enum variant. A name found in none of them is an error.
CallResult Interpreter::call_by_name(std::string_view name, ValueList args) {
  auto fn = functions.find(name);
  if (fn != functions.end()) {
    std::shared_ptr<const FnDef> def = fn->second;  // alive for the whole call
    return call_user_function(*def, call_name(name), std::move(args));
  }
  if (builtins != nullptr) {
    if (std::optional<BuiltinRef> b = builtins->find(name))
      return builtins->call(*this, *b, name, args);
  }

  auto st = structs.find(name);
  if (st != structs.end()) {
    const std::vector<std::string>& fields = st->second;
    // The arity must match exactly: a two-field struct P called with three values fails with "P
    // expects 2 field(s), got 3". Values pair with fields in declaration order.
    if (args.size() != fields.size()) {
      return error_result(
          fmt::format("{} expects {} field(s), got {}", name, fields.size(), args.size()));
    }
    std::vector<std::pair<std::string, Value>> pairs;
    pairs.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) pairs.emplace_back(fields[i], std::move(args[i]));
    return Value::make_struct(std::string(name), std::move(pairs));
  }

  auto var = variants.find(name);
  if (var != variants.end()) {
    if (args.size() != var->second.payload_count) {
      return error_result(fmt::format("{} expects {} value(s), got {}", name,
                                      var->second.payload_count, args.size()));
    }
    // The variant keeps its enum's name from the table and only the part after the last "::" of
    // the called name.
    return Value::variant(var->second.enum_name, std::string(after_last_separator(name)),
                          std::move(args));
  }
  return error_result(fmt::format("unknown function '{}'", name));
}

const expr::CallSite& Interpreter::refresh_call_site(const expr::Call& call,
                                                     const std::string& name) {
  expr::CallSite& site = call.site;
  // Every field is reset before the lookup. A name that no longer resolves therefore ends as Other
  // with no target, tagged with the current tables stamp.
  const std::uint64_t stamp = tables_stamp();
  site.owner = this;
  site.stamp = stamp;
  site.target = nullptr;
  site.in_place = static_cast<std::uint8_t>(InPlaceListUpdate::None);
  site.kind = static_cast<std::uint8_t>(CallTarget::Other);
  auto fn = functions.find(name);
  if (fn != functions.end()) {
    site.kind = static_cast<std::uint8_t>(CallTarget::UserFunction);
    site.target = fn->second.get();
    site.stack_name = call_name(name);
  } else if (builtins != nullptr) {
    if (std::optional<BuiltinRef> b = builtins->find(name)) {
      site.kind = static_cast<std::uint8_t>(CallTarget::Builtin);
      site.id = b->id;
      site.extra = b->extra;
      // A builtin of one number keeps its function where a user function
      // keeps its definition.
      site.target = builtins->number_function(*b);
    }
    // In-place list updates are asked about for any name that is not a user function. A user
    // function named list_set keeps None and is called normally.
    site.in_place = static_cast<std::uint8_t>(builtins->in_place_list_update(name));
  }
  return site;
}

EvalResult Interpreter::call_user_function(const FnDef& def, std::string_view name,
                                           ValueList args) {
  Frame frame(fn_layout(def), nullptr);
  // Extra arguments are dropped. Parameters with no argument keep whatever the frame starts them
  // with.
  size_t n = std::min(def.param_slots.size(), args.size());
  for (size_t i = 0; i < n; ++i) frame.set_slot(def.param_slots[i], std::move(args[i]));
  return run_user_function(def, name, frame);
}

const FrameLayout& Interpreter::fn_layout(const FnDef& def) {
  // The layout and body_steps are built once per definition, on its first call, and kept in the
  // definition.
  if (!def.layout) {
    // The parameters come first in the layout, each with a slot.
    auto layout = make_frame_layout(*def.body, &def.params);
    std::vector<std::int32_t> slots;
    slots.reserve(def.param_symbols.size());
    for (Symbol s : def.param_symbols) slots.push_back(layout->slot(s));
    def.param_slots = std::move(slots);
    def.layout = std::move(layout);
    // body_steps gathers the leading `if cond { return v }` guards (no else, one statement) and
    // stops at the first plain return or any other statement. For `if n < 2 { return n } return
    // f(n - 1) + f(n - 2)` it holds two steps. It may cover only a prefix of the body.
    for (const Stmt& s : *def.body) {
      FnDef::BodyStep step;
      if (const auto* ret = s.get_if<stmt::Return>()) {
        step.value = &ret->value;
      } else if (const auto* es = s.get_if<stmt::ExprStmt>()) {
        const auto* branch = es->expr.get_if<expr::If>();
        if (branch == nullptr || !branch->elseifs.empty() || branch->else_body ||
            branch->then.size() != 1)
          break;
        const auto* ret = branch->then.front().get_if<stmt::Return>();
        if (ret == nullptr) break;
        step.branch = branch;
        step.value = &ret->value;
      } else {
        break;
      }
      def.body_steps.push_back(step);
      if (step.branch == nullptr) break;  // nothing after a return runs
    }
  }
  return *def.layout;
}

const NumberCode* Interpreter::find_leaf_code(const FnDef& def) {
  const Block& body = *def.body;
  const auto* ret = body.size() == 1 ? body.front().get_if<stmt::Return>() : nullptr;
  const auto* op = ret != nullptr ? ret->value.get_if<expr::BinOp>() : nullptr;
  // leaf_state 1 records that the function has no leaf code: a body that is not one return of an
  // operation, no layout yet, or an operation known not to be number-shaped.
  if (op == nullptr || !def.layout || (op->code && !op->code->number_shape)) {
    def.leaf_state = 1;
    return nullptr;
  }
  // The code is made when a call first reads the operation on the number path.
  def.leaf_code = number_code_for(*op, *def.layout);
  // When number_code_for gives null, leaf_state is left as it was, so a later call can try again.
  if (def.leaf_code != nullptr) def.leaf_state = op->op <= InfixOp::Rem ? 2 : 3;
  return def.leaf_code;
}

EvalResult Interpreter::run_user_function(const FnDef& def, std::string_view name, Frame& frame) {
  // When enter_call gives a flow, it is returned before the call stack is touched. Otherwise
  // enter_call's entry is matched by the call_depth decrement below.
  if (auto f = enter_call()) return std::move(*f);
  call_stack.push_back(name);
  EvalResult r = run_body(def, frame);
  // The trace is taken only if none is set, so it shows the stack at the innermost failing call;
  // outer frames see it already set.
  if (r.is_flow() && r.flow().is_error() && !error_trace) error_trace = call_trace();
  call_stack.pop_back();
  --call_depth;
  return finish_call(std::move(r));
}

EvalResult Interpreter::call_value(Value callee, ValueList args) {
  return call_fn_value(callee, args.data(), args.size());
}

EvalResult Interpreter::call_fn_value(const Value& callee, Value* args, std::size_t n) {
  if (!callee.is(ValueKind::Fn)) {
    return error_result(fmt::format("cannot call {}", callee.to_debug_string()));
  }
  if (auto f = enter_call()) return std::move(*f);
  const FnObj& fn = callee.fn();  // the caller's `callee` keeps it alive
  // Closure parameters are inserted by symbol into a frame whose outer scope is the captured one,
  // not placed in slots.
  if (!fn.layout) fn.layout = make_frame_layout(*fn.body, &fn.params);
  // The captured scope is read through the frame, never changed.
  Frame frame(*fn.layout, &fn.captured);
  n = std::min(fn.param_symbols.size(), n);
  for (size_t i = 0; i < n; ++i) frame.insert(fn.param_symbols[i], std::move(args[i]));
  call_stack.push_back("<closure>");
  EvalResult r = exec_in(*fn.body, frame, true);
  if (r.is_flow() && r.flow().is_error() && !error_trace) error_trace = call_trace();
  call_stack.pop_back();
  --call_depth;
  return finish_call(std::move(r));
}

ValueList Interpreter::take_arg_list() {
  if (arg_lists_.empty()) return ValueList();
  // Reuses a pooled list's capacity; with an empty pool a fresh empty list is returned.
  ValueList args = std::move(arg_lists_.back());
  arg_lists_.pop_back();
  return args;
}

void Interpreter::give_arg_list(ValueList args) {
  args.clear();
  // Keep a few small lists; a large or unused one is simply dropped.
  if (args.capacity() != 0 && args.capacity() <= 64 && arg_lists_.size() < 64)
    arg_lists_.push_back(std::move(args));
}

EvalResult Interpreter::run_fn_body(const FnObj& fn) {
  if (auto f = enter_call()) return std::move(*f);
  if (!fn.layout) fn.layout = make_frame_layout(*fn.body, &fn.params);
  // No parameters are bound and nothing is pushed on call_stack, so an error here does not set
  // error_trace.
  Frame frame(*fn.layout, &fn.captured);
  EvalResult r = exec_in(*fn.body, frame, true);
  --call_depth;
  return finish_call(std::move(r));
}

}  // namespace kest
