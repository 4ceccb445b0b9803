// Freeing a list cell at the statement after which its local is read no
// more: an item read, `len` or `list_get`, which read the list without
// handing its word on. The collector would free the cell at a later
// collection, but a frame slot of the next call of the same function may
// still hold the word by then, so that a function that made a big list on
// each call kept two or three of them alive, and one that split a text
// freed its pieces in bulk from memory gone cold; freed at once, the same
// storage serves again. Only a cell that no other word names is freed (the
// runtime checks the mark that copies of a word leave on its cell), and
// only for a local whose word stays in this function: not a parameter, not
// in a frame that runs or pieces read, not in the entry, whose locals are
// the program's globals.
#include "compiler/jit/builtin_table.hpp"
#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

// More candidates than a word has bits: only the first ones are planned.
constexpr std::size_t kMostPlannedDrops = 64;

}  // namespace

// The base of an item read, the list of a direct `len` or `list_get`.
LocalId Translator::list_read_by(const MirStatement& s) const {
  auto local_of = [](const MirOperand& o) -> LocalId {
    const auto* l = o.get_if<mir::Local>();
    return l != nullptr ? l->id : 0;
  };
  if (const auto* index = s.get_if<mir::Index>()) return local_of(index->base);
  const auto* call = s.get_if<mir::Call>();
  const auto* fn = call != nullptr ? call->callee.get_if<mir::Func>() : nullptr;
  if (fn == nullptr || call->args.empty() || ctx_.compiler.function_ids.contains(fn->name))
    return 0;
  const BuiltinMatch* exact = find_builtin_exact(fn->name);
  const DirectBuiltinRow* row =
      exact != nullptr ? find_direct_builtin(*exact, call->args.size()) : nullptr;
  if (row == nullptr ||
      (row->builtin != DirectBuiltin::Length && row->builtin != DirectBuiltin::ListGet))
    return 0;
  return local_of(call->args[0]);
}

void Translator::plan_list_drops() {
  drops_.clear();
  if (frame_mode() || ctx_.frame != nullptr || ctx_.run || ctx_.loop || ctx_.calls_runs ||
      ctx_.shared != nullptr || ctx_.entry)
    return;
  // The candidates: locals of the function's own, held as words, that a
  // statement reads as a list.
  std::unordered_map<LocalId, unsigned> bits;
  std::vector<LocalId> candidates;
  for (const MirBlock& block : f_.blocks) {
    for (const MirStatement& s : block.statements) {
      // An inline statement may read any local.
      if (s.is<mir::Asm>()) return;
      const LocalId base = list_read_by(s);
      if (base <= f_.arity || base >= repr_.size() || repr_[base] != Repr::Word ||
          forwarded_[base] || bits.count(base) != 0 || candidates.size() >= kMostPlannedDrops)
        continue;
      bits.emplace(base, static_cast<unsigned>(candidates.size()));
      candidates.push_back(base);
    }
  }
  if (candidates.empty()) return;
  auto bit_of = [&](const MirOperand& o) -> std::uint64_t {
    const auto* l = o.get_if<mir::Local>();
    if (l == nullptr) return 0;
    auto it = bits.find(l->id);
    return it == bits.end() ? 0 : std::uint64_t{1} << it->second;
  };
  // Every read counts, and every write ends what was live.
  std::vector<std::vector<LiveEffect>> effects(f_.blocks.size());
  std::vector<std::uint64_t> end_reads(f_.blocks.size(), 0);
  for (std::size_t b = 0; b < f_.blocks.size(); ++b) {
    for (const MirStatement& s : f_.blocks[b].statements) {
      LiveEffect e;
      for_each_operand(s, [&](const MirOperand& o) { e.reads |= bit_of(o); });
      if (s.destination()) e.clears = bit_of(MirOperand::local(s.dest));
      effects[b].push_back(e);
    }
    if (const auto* sw = f_.blocks[b].terminator.get_if<mir::Switch>())
      end_reads[b] = bit_of(sw->value);
  }
  const std::vector<std::vector<std::uint64_t>> live = live_bits(f_, effects, end_reads);
  drops_.resize(f_.blocks.size());
  for (std::size_t b = 0; b < f_.blocks.size(); ++b) {
    const auto& statements = f_.blocks[b].statements;
    drops_[b].assign(statements.size(), 0);
    for (std::size_t k = 0; k < statements.size(); ++k) {
      const LocalId base = list_read_by(statements[k]);
      const std::uint64_t bit = bit_of(MirOperand::local(base));
      if (bit != 0 && (live[b][k + 1] & bit) == 0 && statements[k].dest != base)
        drops_[b][k] = base;
    }
  }
}

void Translator::drop_list_after(std::size_t k) {
  if (block_index_ >= drops_.size() || k >= drops_[block_index_].size()) return;
  const LocalId local = drops_[block_index_][k];
  if (local == 0) return;
  call_runtime(RuntimeFn::ListDrop, {operand_to_word(MirOperand::local(local))});
}

}  // namespace kest::jit
