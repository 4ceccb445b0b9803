// Loop blocks emitted twice: a fast copy whose failed tests leave it for
// the generic copy, and the generic copy, entered at the start of any of
// its statement groups (see translator.hpp).
#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

// Longer blocks are emitted once: the generic copy doubles their code.
constexpr std::size_t kMostStatements = 400;
// Fewer tests left out are not worth compiling the block twice.
constexpr std::size_t kFewestRepeatedTests = 2;

bool is_arithmetic(const MirStatement& s) {
  const auto* bin = s.get_if<mir::Binary>();
  return bin != nullptr && bin->op <= BinOpKind::Rem;
}

}  // namespace

std::vector<std::uint8_t> Translator::fast_copy_groups(std::size_t index) const {
  const MirBlock& block = f_.blocks[index];
  const std::size_t count = block.statements.size();
  if (!fusion_enabled_ || in_loop_[index] == 0 || count == 0 || count > kMostStatements) return {};
  // Worth it when arithmetic makes enough tests that the fast copy leaves
  // out: of variables tested earlier in the block, and of temporaries it
  // knows to be numbers (items read, arithmetic results). The second copy
  // costs compile time.
  std::unordered_set<LocalId> tested;
  std::unordered_set<LocalId> number_temporaries;
  std::size_t repeated = 0;
  for (const MirStatement& s : block.statements) {
    const bool temporary = s.dest < forwarded_.size() && forwarded_[s.dest] != 0;
    if (temporary && (s.is<mir::Index>() || is_arithmetic(s))) number_temporaries.insert(s.dest);
    if (!is_arithmetic(s)) continue;
    const auto& bin = *s.get_if<mir::Binary>();
    if ((is_known_number(bin.lhs) && is_known_number(bin.rhs)) ||
        (is_integer(bin.lhs) && is_integer(bin.rhs)))
      continue;
    const auto* left = bin.lhs.get_if<mir::Local>();
    for (const MirOperand* o : {&bin.lhs, &bin.rhs}) {
      const auto* l = o->get_if<mir::Local>();
      if (l == nullptr || is_number_word_for_sure(*o)) continue;
      if (forwarded_[l->id] != 0) {
        repeated += number_temporaries.count(l->id);
        continue;
      }
      if (o == &bin.rhs && left != nullptr && left->id == l->id) continue;  // `x * x` tests once
      if (!tested.insert(l->id).second) ++repeated;
    }
  }
  if (repeated < kFewestRepeatedTests) return {};
  // A forwarded temporary joins the statements from its write to its read
  // (the terminator's read counts as one at the last statement).
  std::vector<std::uint8_t> starts(count, 1);
  std::unordered_map<LocalId, std::size_t> written_at;
  auto cover = [&](const MirOperand& o, std::size_t at) {
    const auto* l = o.get_if<mir::Local>();
    if (l == nullptr || l->id >= forwarded_.size() || forwarded_[l->id] == 0) return;
    auto it = written_at.find(l->id);
    if (it == written_at.end()) return;
    for (std::size_t k = it->second + 1; k <= at && k < count; ++k) starts[k] = 0;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const MirStatement& s = block.statements[k];
    for_each_operand(s, [&](const MirOperand& o) { cover(o, k); });
    if (!s.is<mir::Declare>() && s.dest < forwarded_.size() && forwarded_[s.dest] != 0)
      written_at[s.dest] = k;
  }
  if (const auto* sw = block.terminator.get_if<mir::Switch>()) cover(sw->value, count - 1);
  return starts;
}

// In the fast copy, a group's start is where its failed tests go. In the
// generic copy, it is entered from there: nothing learnt earlier in the
// block holds, so whatever the translator keeps from one statement to the
// next must be forgotten here too.
void Translator::enter_group(asmjit::Label group) {
  if (fast_) {
    bail_ = group;
    group_dirty_ = false;
    return;
  }
  b_.switch_to(group);
  enter_block_views();
  roots_.clear();
  number_indexes_.clear();
  scaled_indexes_.clear();
  keep_view_.reset();
}

bool Translator::can_bail() const {
  return fast_ && bail_.isValid() && !group_dirty_ && !rejoined_ && !in_cold_ &&
         (!call_statement_ || pure_call_);
}

// A group can be re-run only while it has written no variable and taken
// no path that rejoins (a call may have done anything): only forwarded
// temporaries computed by arithmetic, item reads and number functions
// keep it so.
void Translator::end_fast_statement(const MirStatement& s, bool wrote_next) {
  fast_numbers_.erase(s.dest);
  const bool computes =
      s.is<mir::Binary>() || s.is<mir::Index>() || (s.is<mir::Call>() && pure_call_);
  const bool temporary = s.dest < forwarded_.size() && forwarded_[s.dest] != 0;
  if (!computes || !temporary || wrote_next || rejoined_) group_dirty_ = true;
}

}  // namespace kest::jit
