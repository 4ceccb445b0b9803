// Number-type inference. Numbers are the greatest fixed point over all
// functions: every local starts as a number and loses the mark when one of
// its definitions, or the value it can hold before any definition, may be
// something else. A parameter's value on entry is a number only when every
// call by name passes one and the function is reached no other way.
#include "compiler/num_types.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <span>
#include <string_view>
#include <utility>

#include "syntax/entry_names.hpp"

namespace kest {
namespace {

using Flags = std::vector<bool>;  // indexed by local number

// The statements that define each local, in program order, in one array:
// those of local x are statements[first[x]] up to statements[first[x + 1]].
struct Definitions {
  std::vector<std::size_t> first;
  std::vector<const MirStatement*> statements;

  std::size_t size() const { return first.empty() ? 0 : first.size() - 1; }
  std::span<const MirStatement* const> operator[](std::size_t x) const {
    return {statements.data() + first[x], first[x + 1] - first[x]};
  }
};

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

Definitions build_definitions(const MirFunction& f) {
  const std::size_t n = f.last_local() + 1;
  Definitions defs;
  defs.first.assign(n + 1, 0);
  for (const MirBlock& b : f.blocks) {
    for (const MirStatement& s : b.statements) {
      std::optional<LocalId> dest = s.destination();
      if (dest && *dest < n) ++defs.first[*dest + 1];
    }
  }
  for (std::size_t x = 0; x < n; ++x) defs.first[x + 1] += defs.first[x];
  defs.statements.resize(defs.first[n]);
  std::vector<std::size_t> next(defs.first.begin(), defs.first.end() - 1);
  for (const MirBlock& b : f.blocks) {
    for (const MirStatement& s : b.statements) {
      std::optional<LocalId> dest = s.destination();
      if (dest && *dest < n) defs.statements[next[*dest]++] = &s;
    }
  }
  return defs;
}

}  // namespace

namespace {

// A forward must-analysis of definite assignment over the locals that
// `slot` maps to a bit (kNoSlot for the others). The sets of written locals
// are bit sets of 64-bit words, one per block. Returns one flag per bit.
constexpr std::size_t kNoSlot = ~std::size_t{0};

// Visits a block in order: each statement's reads, then the local it writes;
// last the local its end reads (a switch's value, a return's local 0).
template <class Read, class Write>
void scan_block(const MirBlock& block, Read&& read, Write&& write) {
  for (const MirStatement& s : block.statements) {
    for_each_read(s, read);
    if (auto d = s.destination()) write(*d);
  }
  const MirTerminator& t = block.terminator;
  if (const auto* sw = t.get_if<mir::Switch>()) {
    if (const auto* l = sw->value.get_if<mir::Local>()) read(l->id);
  } else if (t.is<mir::Return>()) {
    read(0);
  }
}

template <class Slot>
Flags unwritten_reads(const MirFunction& f, std::size_t bits, Slot slot, bool unreachable_reads) {
  const std::size_t nb = f.blocks.size();
  Flags result(bits, false);
  if (nb == 0 || bits == 0) return result;
  using Word = std::uint64_t;
  const std::size_t words = (bits + 63) / 64;
  auto set_bit = [&](Word* set, LocalId x) {
    if (std::size_t i = slot(x); i != kNoSlot) set[i / 64] |= Word{1} << (i % 64);
  };
  std::vector<Word> in(nb * words, 0);
  std::vector<bool> reached(nb, false);
  for (LocalId p = 1; p <= f.arity; ++p) set_bit(in.data(), p);
  reached[0] = true;
  std::vector<Word> out(words);
  // Blocks are taken in reverse postorder, each after the blocks that jump
  // to it other than to close a loop: a block is then seen again only when
  // a loop changes what enters it, and a long run of branches costs time
  // that grows with its length, not with its square.
  std::vector<std::size_t> rank(nb, 0);
  {
    std::vector<std::uint8_t> seen(nb, 0);
    std::vector<std::pair<BlockId, std::vector<BlockId>>> walk;
    std::vector<BlockId> post;
    auto successors = [&](BlockId b) {
      std::vector<BlockId> next;
      for_each_successor(f, f.blocks[b], [&](BlockId t) { next.push_back(t); });
      return next;
    };
    seen[0] = 1;
    walk.emplace_back(0, successors(0));
    while (!walk.empty()) {
      auto& [b, next] = walk.back();
      if (next.empty()) {
        post.push_back(b);
        walk.pop_back();
        continue;
      }
      const BlockId t = next.back();
      next.pop_back();
      if (t < nb && seen[t] == 0) {
        seen[t] = 1;
        walk.emplace_back(t, successors(t));
      }
    }
    for (std::size_t i = 0; i < post.size(); ++i) rank[post[i]] = post.size() - 1 - i;
  }
  std::priority_queue<std::pair<std::size_t, BlockId>, std::vector<std::pair<std::size_t, BlockId>>,
                      std::greater<>>
      work;
  std::vector<std::uint8_t> queued(nb, 0);
  auto push = [&](BlockId t) {
    if (queued[t] != 0) return;
    queued[t] = 1;
    work.emplace(rank[t], t);
  };
  push(0);
  while (!work.empty()) {
    const BlockId b = work.top().second;
    work.pop();
    queued[b] = 0;
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(b * words), words, out.begin());
    for (const MirStatement& s : f.blocks[b].statements) {
      if (auto d = s.destination()) set_bit(out.data(), *d);
    }
    for_each_successor(f, f.blocks[b], [&](BlockId t) {
      Word* target = in.data() + t * words;
      if (!reached[t]) {
        reached[t] = true;
        std::copy(out.begin(), out.end(), target);
        push(t);
        return;
      }
      bool changed = false;
      for (std::size_t w = 0; w < words; ++w) {
        Word kept = target[w] & out[w];
        changed = changed || kept != target[w];
        target[w] = kept;
      }
      if (changed) push(t);
    });
  }
  std::vector<Word> written(words);
  for (BlockId b = 0; b < nb; ++b) {
    if (!reached[b] && !unreachable_reads) continue;  // no path runs it
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(b * words), words, written.begin());
    auto read = [&](LocalId x) {
      std::size_t i = slot(x);
      if (i != kNoSlot && ((written[i / 64] >> (i % 64)) & 1) == 0) result[i] = true;
    };
    scan_block(f.blocks[b], read, [&](LocalId x) { set_bit(written.data(), x); });
  }
  return result;
}

}  // namespace

// Only the locals that some block reads before it writes them can be read
// unwritten; the others (temporaries mostly) get no bit, so that the sets
// stay small however long the function.
std::vector<bool> maybe_unwritten_reads(const MirFunction& f, bool unreachable_reads) {
  const std::size_t n = f.last_local() + 1;
  std::vector<std::size_t> slots(n, kNoSlot);
  std::vector<LocalId> tracked;
  std::vector<std::size_t> written_in(n, kNoSlot);  // the last block that wrote each local
  for (BlockId b = 0; b < f.blocks.size(); ++b) {
    auto read = [&](LocalId x) {
      if (x < n && written_in[x] != b && slots[x] == kNoSlot) {
        slots[x] = tracked.size();
        tracked.push_back(x);
      }
    };
    scan_block(f.blocks[b], read, [&](LocalId x) {
      if (x < n) written_in[x] = b;
    });
  }
  const Flags among = unwritten_reads(
      f, tracked.size(), [&](LocalId x) { return x < n ? slots[x] : kNoSlot; }, unreachable_reads);
  std::vector<bool> result(n, false);
  for (std::size_t i = 0; i < tracked.size(); ++i) result[tracked[i]] = among[i];
  return result;
}

std::vector<bool> maybe_unwritten_among(const MirFunction& f, std::span<const LocalId> locals) {
  const std::size_t n = f.last_local() + 1;
  std::vector<std::size_t> slots(n, kNoSlot);
  for (std::size_t i = 0; i < locals.size(); ++i) {
    if (locals[i] < n) slots[locals[i]] = i;
  }
  return unwritten_reads(
      f, locals.size(), [&](LocalId x) { return x < n ? slots[x] : kNoSlot; }, false);
}

namespace {

// Lists by key in one array: the items of key k are items[first[k]] up to
// items[first[k + 1]].
template <class T>
struct Lists {
  std::vector<std::size_t> first;
  std::vector<T> items;

  // From (key, item) pairs, each key below `keys`; items keep their order.
  static Lists of(std::size_t keys, const std::vector<std::pair<std::size_t, T>>& pairs) {
    Lists out;
    out.first.assign(keys + 1, 0);
    for (const auto& [key, item] : pairs) ++out.first[key + 1];
    for (std::size_t k = 0; k < keys; ++k) out.first[k + 1] += out.first[k];
    out.items.resize(pairs.size());
    std::vector<std::size_t> next(out.first.begin(), out.first.end() - 1);
    for (const auto& [key, item] : pairs) out.items[next[key]++] = item;
    return out;
  }
  std::span<const T> at(std::size_t key) const {
    return {items.data() + first[key], first[key + 1] - first[key]};
  }
};

struct CallSite {
  std::size_t caller;
  const std::vector<MirOperand>* args;
};

// What one function alone tells.
struct OwnFacts {
  // (x, y): a definition of local y reads local x.
  std::vector<std::pair<LocalId, LocalId>> reads;
  // (callee, y): local y is defined by a call of a function of the program.
  std::vector<std::pair<std::size_t, LocalId>> results;
  // Calls by name of a function of the program, in order.
  std::vector<std::pair<std::size_t, const std::vector<MirOperand>*>> calls;
  // Functions of the program named other than as a callee.
  std::vector<std::size_t> escaped;
  Flags unwritten;
  Flags integers;
  LocalSet truths;
};

class Inference {
 public:
  Inference(const std::vector<MirFunction>& functions, const CompiledTest& is_compiled)
      : fns_(functions) {
    const std::size_t nf = fns_.size();
    by_name_.reserve(nf);
    for (std::size_t i = 0; i < nf; ++i) by_name_[fns_[i].name] = i;
    compiled_.resize(nf);
    defs_.resize(nf);
    own_.resize(nf);
    for (std::size_t i = 0; i < nf; ++i) {
      compiled_[i] = !is_compiled || is_compiled(fns_[i]);
      defs_[i] = build_definitions(fns_[i]);
      own_[i] = own_facts(i);
    }
    record_calls();
  }

  NumTypes run() {
    infer_numbers();
    const std::size_t nf = fns_.size();
    NumTypes out;
    out.number_locals.reserve(nf);
    out.bool_locals.reserve(nf);
    out.integer_locals.reserve(nf);
    for (std::size_t i = 0; i < nf; ++i) {
      const std::string& name = fns_[i].name;
      out.number_locals[name] = to_set(numbers_[i]);
      out.bool_locals[name] = std::move(own_[i].truths);
      out.integer_locals[name] = to_set(own_[i].integers);
      if (auto leaf = number_leaf(i, own_[i].integers)) {
        out.number_leaves.emplace(name, std::move(*leaf));
      }
    }
    return out;
  }

 private:
  static LocalSet to_set(const Flags& flags) { return LocalSet(flags); }

  std::optional<std::size_t> function_index(const MirOperand& o) const {
    const auto* fn = o.get_if<mir::Func>();
    if (fn == nullptr) return std::nullopt;
    auto it = by_name_.find(fn->name);
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
  }

  OwnFacts own_facts(std::size_t fi) const {
    OwnFacts own;
    const MirFunction& f = fns_[fi];
    const Definitions& defs = defs_[fi];
    const std::size_t n = f.last_local() + 1;
    for (LocalId y = 0; y < defs.size(); ++y) {
      for (const MirStatement* st : defs[y]) {
        for_each_read(*st, [&](LocalId x) {
          if (x < n) own.reads.emplace_back(x, y);
        });
        const auto* call = st->get_if<mir::Call>();
        if (call == nullptr) continue;
        if (auto g = function_index(call->callee)) own.results.emplace_back(*g, y);
      }
    }
    for (const MirBlock& b : f.blocks) {
      for (const MirStatement& s : b.statements) {
        if (const auto* c = s.get_if<mir::Copy>()) {
          if (auto g = function_index(c->value)) own.escaped.push_back(*g);
        } else if (const auto* c = s.get_if<mir::Call>()) {
          if (auto g = function_index(c->callee)) own.calls.emplace_back(*g, &c->args);
          for (const MirOperand& a : c->args) {
            if (auto g = function_index(a)) own.escaped.push_back(*g);
          }
        }
      }
    }
    own.unwritten = maybe_unwritten_reads(f, false);
    own.integers = integer_locals(fi);
    own.truths = to_set(truth_locals(fi));
    return own;
  }

  // Call sites by callee, in program order, and the functions reachable
  // other than by a direct call by name with value arguments.
  void record_calls() {
    call_sites_.resize(fns_.size());
    escaped_.assign(fns_.size(), 0);
    for (std::size_t i = 0; i < fns_.size(); ++i) {
      for (const auto& [g, args] : own_[i].calls) call_sites_[g].push_back(CallSite{i, args});
      for (std::size_t g : own_[i].escaped) escaped_[g] = 1;
    }
    // The driver calls the first function with an entry-call name, else the
    // first function, with no arguments.
    auto entry = find_entry_named(kEntryCallNames, EntryOrder::CandidateOrder, fns_,
                                  [](const MirFunction& f) -> std::string_view { return f.name; });
    if (entry == fns_.end()) entry = fns_.begin();
    if (entry != fns_.end()) escaped_[by_name_.at(entry->name)] = 1;
    for (std::size_t i = 0; i < fns_.size(); ++i) {
      if (fns_[i].name.starts_with(kKernelPrefix)) escaped_[i] = 1;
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
      auto g = function_index(k->callee);
      return g && compiled_[*g] && has(numbers_[*g], 0);
    }
    return false;
  }

  // The greatest fixed point, by a work list of (function, local) pairs:
  // a local is looked at again only when something its mark depends on lost
  // its own mark. Every local starts marked; the order of removals does not
  // change the result, the conditions being monotone.
  void infer_numbers() {
    const std::size_t nf = fns_.size();
    // Every local of every function numbered in one sequence, and every parameter.
    std::vector<std::size_t> local_base(nf + 1, 0), param_base(nf + 1, 0);
    numbers_.reserve(nf);
    for (std::size_t fi = 0; fi < nf; ++fi) {
      const std::size_t n = fns_[fi].last_local() + 1;
      numbers_.emplace_back(n, true);
      local_base[fi + 1] = local_base[fi] + n;
      param_base[fi + 1] = param_base[fi] + fns_[fi].arity;
    }
    // Locals whose definitions read a local of the same function; (caller,
    // local) pairs defined by a call of a function; (callee, parameter)
    // pairs that a local of the caller is passed to.
    std::vector<std::pair<std::size_t, LocalId>> reader_pairs;
    std::vector<std::pair<std::size_t, std::pair<std::size_t, LocalId>>> result_pairs;
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> arg_pairs;
    for (std::size_t fi = 0; fi < nf; ++fi) {
      for (const auto& [x, y] : own_[fi].reads) reader_pairs.emplace_back(local_base[fi] + x, y);
      for (const auto& [g, y] : own_[fi].results) result_pairs.push_back({g, {fi, y}});
    }
    // Call sites that may pass something other than a number, per parameter.
    std::vector<std::size_t> bad_args(param_base[nf], 0);
    for (std::size_t g = 0; g < nf; ++g) {
      for (const CallSite& site : call_sites_[g]) {
        for (std::size_t i = 0; i < fns_[g].arity; ++i) {
          if (i >= site.args->size()) {
            ++bad_args[param_base[g] + i];
            continue;
          }
          const MirOperand& a = (*site.args)[i];
          if (const auto* l = a.get_if<mir::Local>(); l && l->id < numbers_[site.caller].size()) {
            arg_pairs.push_back({local_base[site.caller] + l->id, {g, i}});
          } else if (!a.is<mir::Int>() && !a.is<mir::Number>()) {
            ++bad_args[param_base[g] + i];
          }
        }
      }
    }
    const auto readers = Lists<LocalId>::of(local_base[nf], reader_pairs);
    const auto result_users = Lists<std::pair<std::size_t, LocalId>>::of(nf, result_pairs);
    const auto arg_users =
        Lists<std::pair<std::size_t, std::size_t>>::of(local_base[nf], arg_pairs);

    // Looks at a local again; when it loses its mark, what depends on the
    // mark is looked at again later.
    std::vector<std::pair<std::size_t, LocalId>> work;
    auto check = [&](std::size_t fi, LocalId x) {
      Flags& own = numbers_[fi];
      if (!own[x]) return;
      const MirFunction& f = fns_[fi];
      bool keep;
      if (x >= 1 && x <= f.arity) {
        // A parameter's value on entry comes from its callers.
        keep =
            !call_sites_[fi].empty() && escaped_[fi] == 0 && bad_args[param_base[fi] + x - 1] == 0;
      } else {
        // Any other local must be written before every read.
        keep = !defs_[fi][x].empty() && !own_[fi].unwritten[x];
      }
      for (const MirStatement* st : defs_[fi][x]) {
        keep = keep && is_number_statement(*st, own);
      }
      if (keep) return;
      own[x] = false;
      for (LocalId y : readers.at(local_base[fi] + x)) work.emplace_back(fi, y);
      if (x == 0) {
        for (const auto& user : result_users.at(fi)) work.push_back(user);
      }
      for (const auto& [g, i] : arg_users.at(local_base[fi] + x)) {
        ++bad_args[param_base[g] + i];
        work.emplace_back(g, i + 1);
      }
    };
    for (std::size_t fi = 0; fi < nf; ++fi) {
      for (LocalId x = 0; x < numbers_[fi].size(); ++x) check(fi, x);
    }
    while (!work.empty()) {
      auto [fi, x] = work.back();
      work.pop_back();
      check(fi, x);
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

  // The least fixed point: a local joins once every definition is a truth
  // value. Parameters never join: their value on entry can be anything.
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
        // A parameter holds whatever the caller passed until it is bound again.
        if (b[x] || defs[x].empty() || (x >= 1 && x <= fns_[fi].arity)) continue;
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
  std::vector<OwnFacts> own_;
  std::vector<std::vector<CallSite>> call_sites_;  // by callee
  std::vector<unsigned char> escaped_;
  std::vector<Flags> numbers_;
};

bool in_map(const std::unordered_map<std::string, LocalSet>& map, const std::string& function,
            LocalId local) {
  auto it = map.find(function);
  return it != map.end() && it->second.count(local) != 0;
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
