// Number-type inference. Numbers are the greatest fixed point over all
// functions: every local starts as a number and loses the mark when one of
// its definitions, or the value it can hold before any definition, may be
// something else. A parameter's value on entry is a number only when every
// call by name passes one and the function is reached no other way.
#include "compiler/num_types.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "syntax/entry_names.hpp"

namespace kest {
namespace {

using Flags = std::vector<bool>;  // indexed by local number
using Definitions = std::vector<std::vector<const MirStatement*>>;

// Calls of these names pass raw machine values instead of value words.
constexpr std::string_view kKernelPrefix = "kest_kernel_";

bool has(const Flags& set, LocalId local) { return local < set.size() && set[local]; }

bool is_local_in(const MirOperand& o, const Flags& set) {
  const auto* l = o.get_if<mir::Local>();
  return l && has(set, l->id);
}

// The locals a statement reads, in operand order.
template <class F>
void for_each_read(const MirStatement& s, F&& read) {
  for_each_operand(s, [&](const MirOperand& o) {
    if (const auto* l = o.get_if<mir::Local>()) read(l->id);
  });
}

std::vector<BlockId> successors(const MirFunction& f, const MirBlock& b) {
  std::vector<BlockId> out;
  if (const auto* g = b.terminator.get_if<mir::Goto>()) {
    out.push_back(g->target);
  } else if (const auto* sw = b.terminator.get_if<mir::Switch>()) {
    for (const mir::SwitchCase& c : sw->cases) out.push_back(c.target);
    out.push_back(sw->otherwise);
  }
  std::erase_if(out, [&](BlockId t) { return t >= f.blocks.size(); });
  return out;
}

Definitions build_definitions(const MirFunction& f) {
  Definitions defs(f.last_local() + 1);
  for (const MirBlock& b : f.blocks) {
    for (const MirStatement& s : b.statements) {
      std::optional<LocalId> dest = s.destination();
      if (dest && *dest < defs.size()) defs[*dest].push_back(&s);
    }
  }
  return defs;
}

// The locals that some reachable read may find not yet written on the way
// from the entry (a forward must-analysis of definite assignment). Parameters
// are written on entry; local 0 is read by every return.
Flags maybe_unwritten_reads(const MirFunction& f) {
  const std::size_t n = f.last_local() + 1;
  const std::size_t nb = f.blocks.size();
  Flags result(n, false);
  if (nb == 0) return result;
  std::vector<Flags> in(nb);
  std::vector<bool> reached(nb, false);
  in[0] = Flags(n, false);
  for (LocalId p = 1; p <= f.arity && p < n; ++p) in[0][p] = true;
  reached[0] = true;
  std::vector<BlockId> work{0};
  while (!work.empty()) {
    BlockId b = work.back();
    work.pop_back();
    Flags out = in[b];
    for (const MirStatement& s : f.blocks[b].statements) {
      if (auto d = s.destination(); d && *d < n) out[*d] = true;
    }
    for (BlockId t : successors(f, f.blocks[b])) {
      if (!reached[t]) {
        reached[t] = true;
        in[t] = out;
        work.push_back(t);
        continue;
      }
      bool changed = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (in[t][i] && !out[i]) {
          in[t][i] = false;
          changed = true;
        }
      }
      if (changed) work.push_back(t);
    }
  }
  for (BlockId b = 0; b < nb; ++b) {
    if (!reached[b]) continue;  // no path runs it
    Flags written = in[b];
    auto read = [&](LocalId x) {
      if (x < n && !written[x]) result[x] = true;
    };
    for (const MirStatement& s : f.blocks[b].statements) {
      for_each_read(s, read);
      if (auto d = s.destination(); d && *d < n) written[*d] = true;
    }
    const MirTerminator& t = f.blocks[b].terminator;
    if (const auto* sw = t.get_if<mir::Switch>()) {
      if (const auto* l = sw->value.get_if<mir::Local>()) read(l->id);
    } else if (t.is<mir::Return>()) {
      read(0);
    }
  }
  return result;
}

struct CallSite {
  std::size_t caller;
  const std::vector<MirOperand>* args;
};

class Inference {
 public:
  Inference(const std::vector<MirFunction>& functions, const CompiledTest& is_compiled)
      : fns_(functions) {
    for (std::size_t i = 0; i < fns_.size(); ++i) {
      by_name_[fns_[i].name] = i;
      compiled_.push_back(!is_compiled || is_compiled(fns_[i]));
      defs_.push_back(build_definitions(fns_[i]));
    }
    record_calls();
  }

  NumTypes run() {
    NumTypes out;
    infer_numbers();
    for (std::size_t i = 0; i < fns_.size(); ++i) {
      out.number_locals[fns_[i].name] = to_set(numbers_[i]);
      out.bool_locals[fns_[i].name] = to_set(truth_locals(i));
      const Flags integers = integer_locals(i);
      out.integer_locals[fns_[i].name] = to_set(integers);
      if (auto leaf = number_leaf(i, integers)) {
        out.number_leaves.emplace(fns_[i].name, std::move(*leaf));
      }
    }
    return out;
  }

 private:
  static LocalSet to_set(const Flags& flags) {
    LocalSet set;
    for (LocalId i = 0; i < flags.size(); ++i) {
      if (flags[i]) set.insert(i);
    }
    return set;
  }

  // Call sites by callee name, and the functions reachable other than by a
  // direct call by name with value arguments.
  void record_calls() {
    for (std::size_t i = 0; i < fns_.size(); ++i) {
      for (const MirBlock& b : fns_[i].blocks) {
        for (const MirStatement& s : b.statements) {
          if (const auto* c = s.get_if<mir::Copy>()) {
            if (const auto* fn = c->value.get_if<mir::Func>()) escaped_.insert(fn->name);
          } else if (const auto* c = s.get_if<mir::Call>()) {
            if (const auto* fn = c->callee.get_if<mir::Func>()) {
              call_sites_[fn->name].push_back(CallSite{i, &c->args});
            }
            for (const MirOperand& a : c->args) {
              if (const auto* fn = a.get_if<mir::Func>()) escaped_.insert(fn->name);
            }
          }
        }
      }
    }
    // The driver calls the first function with an entry-call name, else the
    // first function, with no arguments.
    auto entry = find_entry_named(kEntryCallNames, EntryOrder::CandidateOrder, fns_,
                                  [](const MirFunction& f) -> std::string_view { return f.name; });
    if (entry == fns_.end()) entry = fns_.begin();
    if (entry != fns_.end()) escaped_.insert(entry->name);
    for (const MirFunction& f : fns_) {
      if (f.name.starts_with(kKernelPrefix)) escaped_.insert(f.name);
    }
  }

  bool is_number_operand(const MirOperand& o, const Flags& set) const {
    return o.is<mir::Int>() || o.is<mir::Number>() || is_local_in(o, set);
  }

  bool is_number_statement(const MirStatement& s, const Flags& own) const {
    if (const auto* k = s.get_if<mir::Copy>()) return is_number_operand(k->value, own);
    if (const auto* k = s.get_if<mir::Binary>()) {
      return k->op <= BinOpKind::Rem && is_number_operand(k->lhs, own) &&
             is_number_operand(k->rhs, own);
    }
    if (const auto* k = s.get_if<mir::Unary>()) {
      return k->op == UnaryOpKind::Neg && is_number_operand(k->value, own);
    }
    if (const auto* k = s.get_if<mir::Call>()) {
      const auto* fn = k->callee.get_if<mir::Func>();
      if (!fn) return false;
      auto it = by_name_.find(fn->name);
      return it != by_name_.end() && compiled_[it->second] && has(numbers_[it->second], 0);
    }
    return false;
  }

  // Flag i: every call site passes a number at position i, as the sets stood
  // at the start of the iteration.
  std::vector<Flags> parameter_flags() const {
    std::vector<Flags> flags;
    for (const MirFunction& f : fns_) {
      Flags p(f.arity, false);
      auto sites = call_sites_.find(f.name);
      if (sites != call_sites_.end() && !escaped_.contains(f.name)) {
        for (std::size_t i = 0; i < f.arity; ++i) {
          bool all = true;
          for (const CallSite& site : sites->second) {
            all = all && i < site.args->size() &&
                  is_number_operand((*site.args)[i], numbers_[site.caller]);
          }
          p[i] = all;
        }
      }
      flags.push_back(std::move(p));
    }
    return flags;
  }

  void infer_numbers() {
    for (const MirFunction& f : fns_) numbers_.emplace_back(f.last_local() + 1, true);
    std::vector<Flags> unwritten;
    for (const MirFunction& f : fns_) unwritten.push_back(maybe_unwritten_reads(f));
    bool changed = true;
    while (changed) {
      changed = false;
      std::vector<Flags> params = parameter_flags();
      for (std::size_t fi = 0; fi < fns_.size(); ++fi) {
        const MirFunction& f = fns_[fi];
        const Flags& own = numbers_[fi];
        Flags next(own.size(), false);
        for (LocalId x = 0; x < next.size(); ++x) {
          bool is_param = x >= 1 && x <= f.arity;
          // A parameter's value on entry comes from its callers; any other
          // local must be written before every read.
          bool entry_ok = is_param ? params[fi][x - 1] : !defs_[fi][x].empty() && !unwritten[fi][x];
          bool defs_ok = true;
          for (const MirStatement* s : defs_[fi][x]) {
            defs_ok = defs_ok && is_number_statement(*s, own);
          }
          next[x] = entry_ok && defs_ok;
        }
        if (next != numbers_[fi]) {
          numbers_[fi] = std::move(next);
          changed = true;
        }
      }
    }
  }

  // A compiled function whose entry block, and the blocks it goes to one
  // after the other, return after at most kLeafStatements steps of number
  // arithmetic, every local a number (none a native integer) written before
  // it is read, the result included.
  std::optional<NumberLeaf> number_leaf(std::size_t fi, const Flags& integers) const {
    constexpr std::size_t kLeafStatements = 16;
    const MirFunction& f = fns_[fi];
    if (!compiled_[fi] || f.blocks.empty() || f.name.starts_with(kKernelPrefix)) {
      return std::nullopt;
    }
    std::vector<const MirStatement*> body;
    std::vector<bool> seen(f.blocks.size(), false);
    for (BlockId b = 0;;) {
      if (b >= f.blocks.size() || seen[b]) return std::nullopt;
      seen[b] = true;
      for (const MirStatement& s : f.blocks[b].statements) body.push_back(&s);
      const MirTerminator& t = f.blocks[b].terminator;
      if (t.is<mir::Return>()) break;
      const auto* next = t.get_if<mir::Goto>();
      if (next == nullptr) return std::nullopt;
      b = next->target;
    }
    const Flags& numbers = numbers_[fi];
    Flags written(f.last_local() + 1, false);
    for (LocalId p = 1; p <= f.arity && p < written.size(); ++p) written[p] = true;
    auto number_read = [&](const MirOperand& o) {
      if (o.is<mir::Int>() || o.is<mir::Number>()) return true;
      const auto* l = o.get_if<mir::Local>();
      return l != nullptr && has(written, l->id) && has(numbers, l->id) && !has(integers, l->id);
    };
    NumberLeaf leaf{f.arity, f.last_local(), {}};
    for (const MirStatement* statement : body) {
      const MirStatement& s = *statement;
      if (s.is<mir::Declare>()) continue;
      bool ok = false;
      if (const auto* k = s.get_if<mir::Copy>()) {
        ok = number_read(k->value);
      } else if (const auto* k = s.get_if<mir::Binary>()) {
        ok = k->op <= BinOpKind::Rem && number_read(k->lhs) && number_read(k->rhs);
      } else if (const auto* k = s.get_if<mir::Unary>()) {
        ok = k->op == UnaryOpKind::Neg && number_read(k->value);
      }
      if (!ok || s.dest >= written.size() || !has(numbers, s.dest) || has(integers, s.dest) ||
          leaf.statements.size() == kLeafStatements) {
        return std::nullopt;
      }
      written[s.dest] = true;
      leaf.statements.push_back(s);
    }
    if (!has(written, 0)) return std::nullopt;
    return leaf;
  }

  // The least fixed point: a local joins once every definition is a truth value.
  Flags truth_locals(std::size_t fi) const {
    const Definitions& defs = defs_[fi];
    Flags b(defs.size(), false);
    auto truth = [&](const MirStatement& s) {
      if (const auto* k = s.get_if<mir::Copy>()) {
        return k->value.is<mir::Bool>() || is_local_in(k->value, b);
      }
      if (const auto* k = s.get_if<mir::Binary>()) return k->op >= BinOpKind::Eq;
      if (const auto* k = s.get_if<mir::Unary>()) return k->op == UnaryOpKind::Not;
      return false;
    };
    bool added = true;
    while (added) {
      added = false;
      for (LocalId x = 0; x < defs.size(); ++x) {
        if (b[x] || defs[x].empty()) continue;
        bool all = true;
        for (const MirStatement* s : defs[x]) all = all && truth(*s);
        if (all) {
          b[x] = true;
          added = true;
        }
      }
    }
    return b;
  }

  // The greatest fixed point among the created locals: integers computed
  // only from integer constants with add, sub, mul, rem and neg.
  Flags integer_locals(std::size_t fi) const {
    const Definitions& defs = defs_[fi];
    Flags s(defs.size(), false);
    for (LocalId x = fns_[fi].arity + 1; x < defs.size(); ++x) s[x] = true;
    auto integer_operand = [](const MirOperand& o, const Flags& snap) {
      return o.is<mir::Int>() || is_local_in(o, snap);
    };
    auto integer = [&](const MirStatement& st, const Flags& snap) {
      if (const auto* k = st.get_if<mir::Copy>()) return integer_operand(k->value, snap);
      if (const auto* k = st.get_if<mir::Binary>()) {
        bool op_ok = k->op == BinOpKind::Add || k->op == BinOpKind::Sub ||
                     k->op == BinOpKind::Mul || k->op == BinOpKind::Rem;
        return op_ok && integer_operand(k->lhs, snap) && integer_operand(k->rhs, snap);
      }
      if (const auto* k = st.get_if<mir::Unary>()) {
        return k->op == UnaryOpKind::Neg && integer_operand(k->value, snap);
      }
      return false;
    };
    bool removed = true;
    while (removed) {
      removed = false;
      Flags snap = s;
      for (LocalId x = 0; x < defs.size(); ++x) {
        if (!s[x]) continue;
        bool all = !defs[x].empty();
        for (const MirStatement* st : defs[x]) all = all && integer(*st, snap);
        if (!all) {
          s[x] = false;
          removed = true;
        }
      }
    }
    return s;
  }

  const std::vector<MirFunction>& fns_;
  std::unordered_map<std::string, std::size_t> by_name_;
  std::vector<bool> compiled_;
  std::vector<Definitions> defs_;
  std::unordered_map<std::string, std::vector<CallSite>> call_sites_;
  std::unordered_set<std::string> escaped_;
  std::vector<Flags> numbers_;
};

bool in_map(const std::unordered_map<std::string, LocalSet>& map, const std::string& function,
            LocalId local) {
  auto it = map.find(function);
  return it != map.end() && it->second.contains(local);
}

}  // namespace

bool NumTypes::is_number(const std::string& function, LocalId local) const {
  return in_map(number_locals, function, local);
}

bool NumTypes::is_integer(const std::string& function, LocalId local) const {
  return in_map(integer_locals, function, local);
}

bool NumTypes::is_truth(const std::string& function, const MirOperand& operand) const {
  if (operand.is<mir::Bool>()) return true;
  const auto* l = operand.get_if<mir::Local>();
  return l && in_map(bool_locals, function, l->id);
}

NumTypes infer_number_types(const std::vector<MirFunction>& functions,
                            const CompiledTest& is_compiled) {
  return Inference(functions, is_compiled).run();
}

}  // namespace kest
