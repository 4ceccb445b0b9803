// Construction of the interpreter record, the binding table and variable lookup.
#include "runtime/interpreter.hpp"
#include "runtime/frame.hpp"
#include "runtime/host_io.hpp"

#include <sys/resource.h>

#include <fmt/format.h>

namespace kest {

void BindingTable::insert(const std::string& name, const Expr& value) {
  auto it = index_.find(name);
  if (it != index_.end()) {
    entries_[it->second].second = value;
    return;
  }
  index_.emplace(name, entries_.size());
  entries_.emplace_back(name, value);
}

const Expr* BindingTable::find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

Interpreter::Interpreter(const BuiltinLibrary* builtins) : builtins(builtins) {
  int here = 0;
  stack_base_ = reinterpret_cast<const std::uint8_t*>(&here);
  stack_budget_ = stack_budget();
  start_time = unix_time_seconds();
}

Interpreter::~Interpreter() = default;

EvalResult Interpreter::lookup_variable(const std::string& name, Symbol sym,
                                        const ScopeMap& scope) {
  return lookup_in(name, sym, scope);
}

template <class Scope>
EvalResult Interpreter::lookup_in(const std::string& name, Symbol sym, const Scope& scope) {
  if (const Value* v = scope.find(sym)) return *v;
  if (const Value* v = globals.find(sym)) return *v;
  auto fn = functions.find(name);
  if (fn != functions.end()) {
    const FnDef& def = *fn->second;
    Value v = Value::fn(def.params, def.body, ScopeMap());
    v.fn().layout = def.layout;  // the same body and parameters
    return v;
  }
  auto var = variants.find(name);
  if (var != variants.end() && var->second.payload_count == 0) {
    size_t sep = name.rfind("::");
    std::string short_name = sep == std::string::npos ? name : name.substr(sep + 2);
    return Value::variant(var->second.enum_name, std::move(short_name), {});
  }
  if (builtins != nullptr) {
    if (std::optional<double> c = builtins->named_constant(name)) return Value::number(*c);
  }
  return error_result(fmt::format("undefined: '{}'", name));
}

template EvalResult Interpreter::lookup_in(const std::string&, Symbol, const ScopeMap&);
template EvalResult Interpreter::lookup_in(const std::string&, Symbol, const Frame&);

// The deepest call chain a script may build. Each level of script call takes
// a few native frames; this keeps the deepest chain well inside an 8 MiB stack
// even in sanitizer builds, and the stack check below catches the rest.
const std::uint32_t Interpreter::kMaxCallDepth = 1000;

std::size_t Interpreter::stack_budget() {
  std::size_t limit = 8u << 20;
  rlimit rl{};
  if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < limit)
    limit = rl.rlim_cur;
  return limit - limit / 4;  // leave a quarter for builtins and the runtime
}

Flow Interpreter::call_depth_error() {
  return Flow::error(fmt::format("call depth limit ({}) exceeded", kMaxCallDepth));
}

}  // namespace kest
