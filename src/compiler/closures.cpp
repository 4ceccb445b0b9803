// Closure lifting. Compiled code has no closures: each closure expression
// becomes a function of its own whose parameters are the closure's parameters
// followed by the names it captures; a call passes the captured values, read
// from the caller's locals at the call, after the ordinary arguments.
#include <utility>

#include <fmt/format.h>

#include "compiler/lowerer.hpp"
#include "syntax/free_names.hpp"

namespace kest {

std::vector<std::string> compute_captures(const std::vector<std::string>& params,
                                          const Expr& body) {
  return free_names(params, body, CaptureRule::Lifting);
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
