// Lowering of one function body from the syntax tree to MIR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/mir.hpp"
#include "syntax/ast.hpp"

namespace kest {

using NameSet = std::unordered_set<std::string>;

// The flat map from variable name to local number of one function; scopes
// restore it when they close.
class LocalScope {
 public:
  void insert(const std::string& name, LocalId local) { map_[name] = local; }
  std::optional<LocalId> find(const std::string& name) const;
  void erase(const std::string& name) { map_.erase(name); }

 private:
  std::unordered_map<std::string, LocalId> map_;
};

// Hands out "__closure_{}" names from one counter shared by every lowerer of a
// program, so no two lifted closures share a name; numbers whose name a
// function of the program already bears are skipped.
class ClosureNamer {
 public:
  ClosureNamer() = default;
  explicit ClosureNamer(NameSet taken) : taken_(std::move(taken)) {}
  std::string next();

 private:
  std::uint64_t next_ = 0;
  NameSet taken_;
};

// A bound closure that captures: the lifted function and its captured names in order.
struct ClosureBinding {
  std::string function;
  std::vector<std::string> captures;
  std::size_t params = 0;  // the closure's own parameters, before the captures
};

class FnLowerer {
 public:
  // Opens the outermost scope and makes block 0 receive statements. The
  // parameters are declared by the caller.
  FnLowerer(MirFunction& function, std::uint64_t arity, std::shared_ptr<const NameSet> global_names,
            ClosureNamer& closure_names);

  LocalId new_local(std::optional<std::string> name, bool is_mutable);
  BlockId new_block();
  // Binds a name to a local in the innermost scope without a shadow entry
  // (parameters, captures, loop variables).
  void declare_param(const std::string& name, LocalId local);
  // The local a `bind` of the name writes: the same one when the innermost
  // scope declared the name already, else a new one that shadows.
  LocalId bind_local(const std::string& name);
  void push_scope();
  void pop_scope();

  // The operand of the last statement when it is an expression statement.
  std::optional<MirOperand> lower_statements(const Block& statements);
  // Ends the lowering of the body: a local that a bind under a branch or
  // loop made, and that some path reads before any write, first holds what
  // its name meant outside the scope (a local, a global, else unit), set
  // where the scope starts (each pass of a for body anew).
  void finish();
  MirOperand lower_expr(const Expr& e);

  BlockId current_block() const { return current_block_; }
  const ClosureBinding* closure_binding(const std::string& name) const;
  // The closures lifted so far, in order; the lowerer keeps none.
  std::vector<MirFunction> take_lifted() { return std::move(lifted_); }

 private:
  struct ShadowEntry {
    std::string name;
    std::optional<LocalId> previous;
  };
  // Where a scope starts: the first local made in it, the block that each
  // entry into it runs first, and the branch depth it was opened at.
  struct ScopeStart {
    LocalId first_local = 0;
    BlockId entry = 0;
    std::uint64_t depth = 0;
  };
  // The value a local made by a bind holds until the bind runs.
  struct UnboundValue {
    BlockId block = 0;
    LocalId local = 0;
    MirStatement::Kind value;
  };

  // Lowers `lower` one branch level deeper: what it binds may not run.
  template <class F>
  auto in_branch(F&& lower) {
    ++branch_depth_;
    struct Leave {
      std::uint64_t& depth;
      ~Leave() { --depth; }
    } leave{branch_depth_};
    return lower();
  }
  void note_unbound_value(const std::string& name, std::optional<LocalId> previous, LocalId local);

  void emit(LocalId dest, MirStatement::Kind kind);
  void terminate(MirTerminator::Node terminator);
  LocalId temp() { return new_local(std::nullopt, false); }
  // Emits `kind` into a new temporary and returns that temporary.
  MirOperand emit_temp(MirStatement::Kind kind);
  std::vector<MirOperand> lower_all(const std::vector<Expr>& exprs);
  // Calls and list literals of at least this many items take text items as constants.
  static constexpr std::size_t kWideItems = 32;
  std::vector<MirOperand> lower_wide(const std::vector<Expr>& exprs);

  MirOperand lower_name(const std::string& name);
  MirOperand lower_call(const expr::Call& call);
  MirOperand lower_method_call(const expr::MethodCall& call);
  MirOperand lower_binop(const expr::BinOp& op);
  void lower_if(const expr::If& node, LocalId result, BlockId join);
  void lower_while(const expr::While& loop);
  void bind_before_loop(const expr::While& loop);
  void lower_for(const std::string& var, const Expr& iter, const Block& body);
  void lower_counting_for(const std::string& var, const expr::Range& range, const Block& body);
  void lower_list_for(const std::string& var, const Expr& iter, const Block& body);
  MirOperand lower_match(const expr::Match& match);
  // Ends the current block with a two-way branch on `value`.
  void branch(MirOperand value, BlockId if_true, BlockId if_false);

  // Closure lifting.
  ClosureBinding lift_closure(const std::vector<std::string>& params, const Expr& body);
  void lower_bound_closure(const std::string& name, const expr::Closure& closure);
  MirOperand call_lifted(const ClosureBinding& lifted, std::vector<MirOperand> args);

  std::vector<NameSet> scope_names_;
  std::vector<std::vector<ShadowEntry>> shadow_lists_;
  std::vector<ScopeStart> scope_starts_;
  std::vector<UnboundValue> unbound_values_;
  std::uint64_t branch_depth_ = 0;
  std::vector<MirFunction> lifted_;
  MirFunction& function_;
  LocalScope locals_;
  std::unordered_map<std::string, ClosureBinding> closure_bindings_;
  std::shared_ptr<const NameSet> global_names_;
  ClosureNamer& closure_names_;
  LocalId next_local_;
  BlockId current_block_ = 0;
};

// The names a closure body uses that are neither its parameters nor match-arm
// names, each once, ascending by bytes.
std::vector<std::string> compute_captures(const std::vector<std::string>& params, const Expr& body);

}  // namespace kest
