// The one record that holds a running program: its tables, its globals, its
// call stack, and (through `services`) all state that builtins keep between calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/builtin_library.hpp"
#include "runtime/scope.hpp"
#include "runtime/services.hpp"
#include "runtime/value.hpp"
#include "syntax/ast.hpp"

namespace kest {

// A user function, shared between the function table and calls in progress.
struct FnDef {
  std::string name;  // qualified
  std::vector<std::string> params;
  std::shared_ptr<const Block> body;
  bool is_async = false;
  std::vector<Symbol> param_symbols;
  // The slots of the body with the parameters, made on first call, and the
  // slot of each parameter in it.
  mutable std::shared_ptr<const FrameLayout> layout;
  mutable std::vector<std::int32_t> param_slots;
  // For a body that is one `return` of an arithmetic (or a comparison) on the
  // number path: the code of that operation for `layout`, once a call has
  // made it. `leaf_state` is 0 while unknown, 1 for another body, 2 with the
  // code of an arithmetic, 3 with that of a comparison.
  mutable const NumberCode* leaf_code = nullptr;
  mutable std::uint8_t leaf_state = 0;
  // The body's leading statements of the forms a call runs straight (see
  // Interpreter::run_body), made with the layout: `if c { return v }`
  // without else (`branch`, `value` its v) and `return v` (`value`).
  struct BodyStep {
    const expr::If* branch = nullptr;
    const Expr* value = nullptr;
  };
  mutable std::vector<BodyStep> body_steps;
};

class Frame;
struct BlockPlan;
struct NumberCode;

// Hash maps keyed by text that can be searched with a string_view.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

struct VariantEntry {
  std::string enum_name;
  std::uint64_t payload_count = 0;
};

// Top-level bindings by qualified name, kept in source order.
class BindingTable {
 public:
  void insert(const std::string& name, const Expr& value);
  const Expr* find(std::string_view name) const;
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, Expr>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, Expr>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// What a call node's name selects (CallSite::kind).
enum class CallTarget : std::uint8_t { Unresolved, UserFunction, Builtin, Other };

// How a block treats a return statement: as a return flow (Plain), as the
// block's result (CallBody: the body of a call), or as the block's result with
// Interpreter::call_returned_ set (CallNested: the branch of an `if` that is a
// statement of a call's body, so that the return needs no flow).
enum class BlockMode : std::uint8_t { Plain, CallBody, CallNested };

class Interpreter {
 public:
  // `builtins` answers calls that no user function takes; without it only
  // user functions and constructors can be called.
  explicit Interpreter(const BuiltinLibrary* builtins = nullptr);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Evaluation.
  EvalResult eval(const Expr& e, ScopeMap& scope);
  // Runs statements; a block without a final expression statement yields unit.
  EvalResult exec_block(const Block& body, ScopeMap& scope);
  EvalResult lookup_variable(const std::string& name, Symbol sym, const ScopeMap& scope);
  // The same on a scope or on a function's frame (Scope is ScopeMap or Frame).
  template <class Scope>
  EvalResult eval_in(const Expr& e, Scope& scope);
  // With `body_of_call`, a return statement of the block itself yields its
  // value as the result instead of a return flow (what the call makes of it).
  template <class Scope>
  EvalResult exec_in(const Block& body, Scope& scope, bool body_of_call = false);
  template <class Scope>
  EvalResult lookup_in(const std::string& name, Symbol sym, const Scope& scope);

  // Calls.
  CallResult call_by_name(std::string_view name, ValueList args);
  EvalResult call_value(Value callee, ValueList args);
  // Runs a function value's body in its captured scope with no arguments and
  // no traceback frame of its own, under the same depth guard as any call.
  EvalResult run_fn_body(const FnObj& fn);
  static EvalResult call_method(Value receiver, std::string_view method, ValueList args);
  // Binds the pattern's names into `bindings` when it matches.
  bool match_pattern(const Pattern& p, const Value& v, ScopeMap& bindings) const;

  // Registration.
  std::optional<std::string> register_item(const std::string& prefix, const Item& item);
  std::optional<std::string> register_program(const std::vector<Item>& items);
  std::optional<std::string> load_use_module(const std::string& path,
                                             const std::optional<std::string>& alias,
                                             const std::string& prefix);

  // Tables, in release order.
  BindingTable bindings;
  ScopeMap globals;
  NameMap<std::shared_ptr<const FnDef>> functions;
  NameMap<std::vector<std::string>> structs;
  NameMap<VariantEntry> variants;
  std::optional<std::string> base_dir;
  std::unordered_set<std::string> loaded_modules;
  // The modules (`use` files and `mod` blocks) being registered around the
  // current item; bounded by kMaxModuleDepth.
  std::size_t module_depth = 0;
  // The names of the calls in progress, innermost last. Each names a text
  // that lives as long as the interpreter: a literal or one of `call_names`
  // (see call_name).
  std::vector<std::string_view> call_stack;
  std::optional<std::vector<std::string>> error_trace;
  // The call stack as texts (what error_trace keeps).
  std::vector<std::string> call_trace() const {
    return std::vector<std::string>(call_stack.begin(), call_stack.end());
  }
  // A lasting copy of a called name, for call_stack.
  std::string_view call_name(std::string_view name) {
    auto it = call_names_.find(name);
    if (it == call_names_.end()) it = call_names_.emplace(name).first;
    return *it;
  }

  // Plain state.
  double start_time = 0;
  std::uint64_t frame_count = 0;
  std::uint64_t rng_state = 0x0123456789abcdefULL;
  // Counts changes of the function, struct and variant tables; call nodes
  // keep what their name selects only while it is unchanged.
  std::uint64_t tables_version = 1;

  // Guards against runaway scripts. Calls deeper than `max_call_depth` fail
  // with "call depth limit ({}) exceeded"; a non-zero `step_budget` ends the
  // run with "step limit exceeded" after that many evaluations (fuzzing).
  static const std::uint32_t kMaxCallDepth;
  std::uint32_t call_depth = 0;
  std::uint64_t step_budget = 0;

  const BuiltinLibrary* builtins = nullptr;
  // Declared last so that builtin state ends before the tables it may refer to.
  Services services;

 private:
  template <class Scope>
  [[gnu::noinline]] EvalResult eval_other(const Expr& e, Scope& scope);
  template <class Scope>
  [[gnu::noinline]] EvalResult eval_binop(const expr::BinOp& b, Scope& scope);
  template <class Scope>
  [[gnu::noinline]] EvalResult eval_chain(const expr::BinOp& top, Scope& scope);
  template <class Scope>
  EvalResult eval_call(const expr::Call& call, Scope& scope);
  template <class Scope>
  EvalResult run_block(const Block& body, Scope& scope, BlockMode mode);
  template <class Scope>
  EvalResult eval_if(const expr::If& branch, Scope& scope, BlockMode mode);
  template <class Scope>
  EvalResult run_stmts(const Stmt* begin, const Stmt* end, Scope& scope, BlockMode mode);
  template <class Scope>
  EvalResult eval_while(const expr::While& loop, Scope& scope);
  template <class Scope>
  bool run_plan(const BlockPlan& plan, Scope& scope, EvalResult& flow_out);
  template <class Scope>
  bool eval_operation(const expr::BinOp& b, Scope& scope, Value& out, EvalResult& flow_out);
  template <class Scope>
  bool eval_operand(const Expr& e, Scope& scope, Value& out, EvalResult& flow_out);
  EvalResult run_do_block(const expr::Do& d, Frame& scope);
  // Evaluates `e` into `out` (a number tree straight, the rest by eval_in);
  // false with the flow in `flow_out` when it stops.
  template <class Scope>
  [[gnu::always_inline]] bool eval_into(const Expr& e, Scope& scope, Value& out,
                                        EvalResult& flow_out);
  template <class Scope>
  [[gnu::noinline]] bool eval_into_slow(const Expr& e, Scope& scope, Value& out,
                                        EvalResult& flow_out);
  // Calls a function value with `n` arguments (moved from).
  EvalResult call_fn_value(const Value& callee, Value* args, std::size_t n);
  // An argument list from a pool, empty, and its return once the call is done.
  ValueList take_arg_list();
  void give_arg_list(ValueList args);
  template <class Scope>
  EvalResult eval_for(const expr::For& loop, Scope& scope);
  template <class Scope>
  EvalResult eval_index(const expr::Index& index, Scope& scope);
  template <class Scope>
  EvalResult eval_match(const expr::Match& m, Scope& scope);
  EvalResult call_user_function(const FnDef& def, std::string_view name, ValueList args);
  // Runs `def` with its parameters already bound in `frame`.
  // `name` must outlive the interpreter (see call_stack).
  EvalResult run_user_function(const FnDef& def, std::string_view name, Frame& frame);
  // Runs the body of `def` on `frame` as the body of a call, its leading
  // steps (FnDef::body_steps) straight.
  EvalResult run_body(const FnDef& def, Frame& frame);
  // The layout of `def`'s body and its parameters' slots, made on first use.
  static const FrameLayout& fn_layout(const FnDef& def);
  // The code of a body that is one `return` of a number operation, or null (see FnDef).
  static const NumberCode* leaf_code(const FnDef& def) {
    if (def.leaf_state >= 2) return def.leaf_code;
    if (def.leaf_state == 1) return nullptr;
    return find_leaf_code(def);
  }
  static const NumberCode* find_leaf_code(const FnDef& def);
  // What the call node's name selects, looked up again when the tables changed.
  const expr::CallSite& resolve_call_site(const expr::Call& call, const std::string& name) {
    const expr::CallSite& site = call.site;
    if (site.owner == this && site.stamp == tables_stamp()) return site;
    return refresh_call_site(call, name);
  }
  const expr::CallSite& refresh_call_site(const expr::Call& call, const std::string& name);
  std::uint64_t tables_stamp() const {
    // The sizes catch tables changed from outside register_item.
    return tables_version ^ (functions.size() << 16) ^ (structs.size() << 32) ^
           (variants.size() << 48);
  }
  template <class Scope>
  bool try_in_place_list_update(const stmt::Bind& bind, Scope& scope, EvalResult& flow_out);
  template <class Scope>
  bool try_in_place_text_append(const stmt::Bind& bind, Scope& scope, EvalResult& flow_out);
  // Counts a call in; the error flow when the chain would grow too deep.
  [[gnu::always_inline]] std::optional<Flow> enter_call() {
    int here = 0;
    const auto used =
        static_cast<std::size_t>(stack_base_ - reinterpret_cast<const std::uint8_t*>(&here));
    if (call_depth >= kMaxCallDepth || used > stack_budget_) [[unlikely]]
      return call_depth_error();
    ++call_depth;
    return std::nullopt;
  }
  static Flow call_depth_error();
  // The bytes of native stack that script calls may use.
  static std::size_t stack_budget();
  // Takes n steps of the budget; false once it is exhausted.
  bool charge_steps(std::uint64_t n);
  const std::uint8_t* stack_base_ = nullptr;
  std::size_t stack_budget_ = 0;
  // Whether calls by name are timed (Profiler::timing, fixed for the thread's
  // record once made), read on the first call.
  bool timing_calls();
  std::int8_t timing_calls_ = -1;
  // Set by a return statement of a CallNested block, cleared by the call body.
  bool call_returned_ = false;
  std::vector<ValueList> arg_lists_;
  // Every name call_name has given out; never shrinks, so the texts stay put.
  std::unordered_set<std::string, NameHash, std::equal_to<>> call_names_;
};

}  // namespace kest
