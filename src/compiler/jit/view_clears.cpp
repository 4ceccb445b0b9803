// Which list views a call must clear. A view is read only by an item read
// of its local and by `list_set` on it; a write of the local clears the
// view anyway. So a call need clear only the views that some path from it
// reads before the local is written again: a view left stale elsewhere is
// never read stale. Found by a backward pass over the blocks, as liveness
// is (live_bits, which the planning of list drops uses as well).
#include "compiler/jit/builtin_table.hpp"
#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

// More views than a word has bits are all cleared at every call.
constexpr std::size_t kMostPlannedViews = 64;

// The list that a statement's call of list_set changes, if it is one.
const MirOperand* list_set_by(const MirStatement& s) {
  const auto* call = s.get_if<mir::Call>();
  return call != nullptr ? list_of_set(*call) : nullptr;
}

}  // namespace

const MirOperand* list_of_set(const mir::Call& call) {
  const auto* fn = call.callee.get_if<mir::Func>();
  const BuiltinMatch* builtin = fn != nullptr ? find_builtin(fn->name) : nullptr;
  if (builtin == nullptr || builtin->id != BuiltinId::list_set || call.args.empty()) return nullptr;
  return &call.args[0];
}

std::vector<std::vector<std::uint64_t>> live_bits(const MirFunction& f,
                                                 const std::vector<std::vector<LiveEffect>>& effects,
                                                 const std::vector<std::uint64_t>& end_reads) {
  std::vector<std::vector<std::uint64_t>> live(f.blocks.size());
  for (std::size_t b = 0; b < f.blocks.size(); ++b)
    live[b].assign(f.blocks[b].statements.size() + 1, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t b = f.blocks.size(); b-- > 0;) {
      std::vector<std::uint64_t>& at = live[b];
      std::uint64_t bits = b < end_reads.size() ? end_reads[b] : 0;
      for_each_successor(f, f.blocks[b], [&](BlockId next) { bits |= live[next][0]; });
      const std::uint64_t entry = at[0];
      at.back() = bits;
      for (std::size_t k = effects[b].size(); k-- > 0;) {
        bits = (bits & ~effects[b][k].clears) | effects[b][k].reads;
        at[k] = bits;
      }
      changed = changed || at[0] != entry;
    }
  }
  return live;
}

void Translator::plan_view_clears(const std::vector<LocalId>& viewed) {
  views_needed_.clear();
  view_bits_.clear();
  if (viewed.size() > kMostPlannedViews) return;
  for (std::size_t i = 0; i < viewed.size(); ++i) view_bits_.emplace(viewed[i], i);
  auto bit_of_local = [&](LocalId local) -> std::uint64_t {
    auto it = view_bits_.find(local);
    return it == view_bits_.end() ? 0 : std::uint64_t{1} << it->second;
  };
  auto bit_of = [&](const MirOperand& o) -> std::uint64_t {
    const auto* l = o.get_if<mir::Local>();
    return l == nullptr ? 0 : bit_of_local(l->id);
  };
  // By statement: the view it reads, and the view its write clears. The
  // copy that ends `bind xs = list_set(xs, ...)` may keep the view of xs.
  std::vector<std::vector<LiveEffect>> effects(f_.blocks.size());
  for (std::size_t b = 0; b < f_.blocks.size(); ++b) {
    const auto& statements = f_.blocks[b].statements;
    for (std::size_t k = 0; k < statements.size(); ++k) {
      const MirStatement& s = statements[k];
      LiveEffect e;
      if (const auto* index = s.get_if<mir::Index>()) {
        e.reads = bit_of(index->base);
      } else if (const MirOperand* list = list_set_by(s)) {
        e.reads = bit_of(*list);
      }
      if (s.destination()) {
        const std::uint64_t written = bit_of_local(s.dest);
        const MirOperand* set = k > 0 ? list_set_by(statements[k - 1]) : nullptr;
        const bool kept = s.is<mir::Copy>() && set != nullptr && bit_of(*set) == written;
        if (!kept) e.clears = written;
      }
      effects[b].push_back(e);
    }
  }
  views_needed_ = live_bits(f_, effects, {});
}

bool Translator::view_needed(LocalId local) const {
  if (views_needed_.empty()) return true;
  auto bit = view_bits_.find(local);
  if (bit == view_bits_.end()) return true;
  const std::vector<std::uint64_t>& at = views_needed_[block_index_];
  std::uint64_t needed = at[view_position_];
  if (fast_) needed |= at[view_group_start_];
  return (needed >> bit->second & 1) != 0;
}

}  // namespace kest::jit
