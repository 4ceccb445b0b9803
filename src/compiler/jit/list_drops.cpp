// Freeing a list cell at the item read after which its local is read no
// more. The collector would free it at a later collection, but a frame slot
// of the next call of the same function may still hold the word by then,
// so that a function that makes a big list on each call kept two or three
// of them alive, and memory gone cold, where freeing each at once reuses
// the same storage. Only a cell that no other word names is freed (the
// runtime checks the mark that copies of a word leave on its cell), and
// only a local whose word stays in this function: not a parameter, not in
// a frame that runs or pieces read, not in the entry, whose locals are the
// program's globals.
#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

// More candidates than a word has bits: only the first ones are planned.
constexpr std::size_t kMostPlannedDrops = 64;

}  // namespace

void Translator::plan_list_drops() {
  drops_.clear();
  if (frame_mode() || ctx_.frame != nullptr || ctx_.run || ctx_.loop || ctx_.calls_runs ||
      ctx_.shared != nullptr || ctx_.entry)
    return;
  // The candidates: locals of the function's own, held as words, that an
  // item read reads.
  std::unordered_map<LocalId, unsigned> bits;
  std::vector<LocalId> candidates;
  for (const MirBlock& block : f_.blocks) {
    for (const MirStatement& s : block.statements) {
      // An inline statement may read any local.
      if (s.is<mir::Asm>()) return;
      const auto* index = s.get_if<mir::Index>();
      const auto* base = index != nullptr ? index->base.get_if<mir::Local>() : nullptr;
      if (base == nullptr || base->id <= f_.arity || base->id >= repr_.size() ||
          repr_[base->id] != Repr::Word || forwarded_[base->id] || bits.count(base->id) != 0 ||
          candidates.size() >= kMostPlannedDrops)
        continue;
      bits.emplace(base->id, static_cast<unsigned>(candidates.size()));
      candidates.push_back(base->id);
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
      const auto* index = statements[k].get_if<mir::Index>();
      if (index == nullptr) continue;
      const std::uint64_t bit = bit_of(index->base);
      const LocalId base = index->base.get_if<mir::Local>() != nullptr
                               ? index->base.get_if<mir::Local>()->id
                               : 0;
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
