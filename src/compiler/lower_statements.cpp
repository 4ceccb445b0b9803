// Lowerer state, scopes and the lowering of statement lists.
#include <iterator>
#include <unordered_map>
#include <utility>

#include "compiler/lowerer.hpp"
#include "compiler/num_types.hpp"

namespace kest {

std::optional<LocalId> LocalScope::find(const std::string& name) const {
  auto it = map_.find(name);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

FnLowerer::FnLowerer(MirFunction& function, std::uint64_t arity,
                     std::shared_ptr<const NameSet> global_names, ClosureNamer& closure_names)
    : scope_names_(1),
      shadow_lists_(1),
      scope_starts_{ScopeStart{arity + 1, 0, 0}},
      function_(function),
      global_names_(std::move(global_names)),
      closure_names_(closure_names),
      next_local_(arity + 1) {
  function_.set_terminator(0, MirTerminator{mir::Unterminated{}});
}

LocalId FnLowerer::new_local(std::optional<std::string> name, bool is_mutable) {
  function_.locals.push_back(LocalDecl{std::move(name), is_mutable});
  return next_local_++;
}

BlockId FnLowerer::new_block() {
  function_.blocks.push_back(MirBlock{});
  return function_.blocks.size() - 1;
}

void FnLowerer::declare_param(const std::string& name, LocalId local) {
  locals_.insert(name, local);
  scope_names_.back().insert(name);
}

LocalId FnLowerer::bind_local(const std::string& name) {
  if (scope_names_.empty()) mir_fatal("scope stack is empty");
  if (scope_names_.back().contains(name)) {
    std::optional<LocalId> local = locals_.find(name);
    if (!local) mir_fatal("no entry found for key");
    return *local;
  }
  std::optional<LocalId> previous = locals_.find(name);
  LocalId local = new_local(name, true);
  locals_.insert(name, local);
  scope_names_.back().insert(name);
  shadow_lists_.back().push_back(ShadowEntry{name, previous});
  if (branch_depth_ > scope_starts_.back().depth) note_unbound_value(name, previous, local);
  return local;
}

// A local made in the scope itself (a loop variable of an inner loop that
// stayed a local) does not exist where the scope starts.
void FnLowerer::note_unbound_value(const std::string& name, std::optional<LocalId> previous,
                                   LocalId local) {
  const ScopeStart& scope = scope_starts_.back();
  MirStatement::Kind value = mir::Copy{MirOperand::unit()};
  if (previous && *previous < scope.first_local) {
    value = mir::Copy{MirOperand::local(*previous)};
  } else if (global_names_ && global_names_->contains(name)) {
    value = mir::Call{{MirOperand::str(name)}, MirOperand::func("__kest_global")};
  }
  unbound_values_.push_back(UnboundValue{scope.entry, local, std::move(value)});
}

void FnLowerer::finish() {
  if (unbound_values_.empty()) return;
  // Past this many words of written-local sets every such local is set, so
  // that the analysis stays linear in a very large function.
  constexpr std::size_t kAnalysisWords = std::size_t{1} << 22;
  std::vector<LocalId> candidates;
  candidates.reserve(unbound_values_.size());
  for (const UnboundValue& u : unbound_values_) candidates.push_back(u.local);
  const std::size_t words = (candidates.size() + 63) / 64;
  std::vector<bool> unbound_read;
  if (function_.blocks.size() > kAnalysisWords / words) {
    unbound_read.assign(candidates.size(), true);
  } else {
    unbound_read = maybe_unwritten_among(function_, candidates);
  }
  // The value set for a local of an inner scope may read that of an outer
  // one (`bind m` in branches of a for body inside another): that read, not
  // in the body yet, needs the outer one set too. Inner ones come later.
  std::unordered_map<LocalId, std::size_t> candidate_index;
  for (std::size_t i = 0; i < candidates.size(); ++i) candidate_index.emplace(candidates[i], i);
  for (std::size_t i = unbound_values_.size(); i-- > 0;) {
    const auto* copy = std::get_if<mir::Copy>(&unbound_values_[i].value);
    const auto* outer = copy != nullptr ? copy->value.get_if<mir::Local>() : nullptr;
    if (!unbound_read[i] || outer == nullptr) continue;
    if (auto it = candidate_index.find(outer->id); it != candidate_index.end())
      unbound_read[it->second] = true;
  }
  std::unordered_map<BlockId, std::vector<MirStatement>> at_entry;
  for (std::size_t i = 0; i < unbound_values_.size(); ++i) {
    if (!unbound_read[i]) continue;
    UnboundValue& u = unbound_values_[i];
    at_entry[u.block].push_back(MirStatement{std::move(u.value), u.local});
  }
  unbound_values_.clear();
  for (auto& [block, statements] : at_entry) {
    std::vector<MirStatement>& list = function_.blocks[block].statements;
    list.insert(list.begin(), std::make_move_iterator(statements.begin()),
                std::make_move_iterator(statements.end()));
  }
}

void FnLowerer::push_scope() {
  scope_names_.emplace_back();
  shadow_lists_.emplace_back();
  scope_starts_.push_back(ScopeStart{next_local_, current_block_, branch_depth_});
}

void FnLowerer::pop_scope() {
  // The outermost scope belongs to the function and never closes.
  if (scope_names_.size() < 2) mir_fatal("scope stack is empty");
  std::vector<ShadowEntry>& shadows = shadow_lists_.back();
  for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
    if (it->previous) {
      locals_.insert(it->name, *it->previous);
    } else {
      locals_.erase(it->name);
    }
  }
  scope_names_.pop_back();
  shadow_lists_.pop_back();
  scope_starts_.pop_back();
}

void FnLowerer::emit(LocalId dest, MirStatement::Kind kind) {
  function_.push_statement(current_block_, MirStatement{std::move(kind), dest});
}

void FnLowerer::terminate(MirTerminator::Node terminator) {
  function_.set_terminator(current_block_, MirTerminator{std::move(terminator)});
}

MirOperand FnLowerer::emit_temp(MirStatement::Kind kind) {
  LocalId t = temp();
  emit(t, std::move(kind));
  return MirOperand::local(t);
}

std::optional<MirOperand> FnLowerer::lower_statements(const Block& statements) {
  std::optional<MirOperand> last;
  for (const Stmt& s : statements) {
    if (const auto* e = s.get_if<stmt::ExprStmt>()) {
      last = lower_expr(e->expr);
    } else if (const auto* r = s.get_if<stmt::Return>()) {
      MirOperand value = lower_expr(r->value);
      emit(0, mir::Copy{std::move(value)});
      terminate(mir::Return{});
      // Whatever follows a return lands in a block no jump reaches.
      current_block_ = new_block();
      last.reset();
    } else {
      const auto& b = s.as<stmt::Bind>();
      const auto* closure = b.value.get_if<expr::Closure>();
      if (closure && !compute_captures(closure->params, *closure->body).empty()) {
        lower_bound_closure(b.name, *closure);
      } else {
        // The value first, so `bind x = x + 1` reads the earlier x.
        MirOperand value = lower_expr(b.value);
        LocalId dest = bind_local(b.name);
        emit(dest, mir::Copy{std::move(value)});
      }
      last.reset();
    }
  }
  return last;
}

}  // namespace kest
