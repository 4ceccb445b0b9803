// The frame of a translated function: its locals, its blocks in MIR order,
// the store of each statement's value and the terminators with their truth
// tests.
#include <algorithm>
#include <bit>

#include "compiler/jit/loop_runs.hpp"
#include "compiler/jit/pieces.hpp"
#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

const LocalSet* set_of(const std::unordered_map<std::string, LocalSet>& map,
                       const std::string& name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

bool in(const LocalSet* set, LocalId local) { return set != nullptr && set->count(local) != 0; }

// In frame mode a temporary's value stays in a register only when its one
// read follows within this many statements.
constexpr std::size_t kFrameForwardReach = 4;

// Frame mode: the locals kept in registers, per register file, are used
// at least this often, a use in a loop counting kLoopUseWeight times.
constexpr std::size_t kRegisterHomes = 6;
constexpr std::uint64_t kLoopUseWeight = 8;
constexpr std::uint64_t kLeastHomeWeight = 2 * kLoopUseWeight;

}  // namespace

void translate_function(FunctionBuilder& builder, const MirFunction& function,
                        const TranslationContext& context) {
  Translator(builder, function, context).run();
}

Translator::Translator(FunctionBuilder& builder, const MirFunction& function,
                       const TranslationContext& context)
    : b_(builder), cc_(builder.cc()), f_(function), ctx_(context) {
  numbers_ = set_of(ctx_.number_types.number_locals, ctx_.function_name);
  bools_ = set_of(ctx_.number_types.bool_locals, ctx_.function_name);
  integers_ = set_of(ctx_.number_types.integer_locals, ctx_.function_name);
  fusion_enabled_ = ctx_.compiler.module.settings().opt_level != CodegenSettings::OptLevel::None;
}

bool Translator::is_integer(const MirOperand& o) const {
  if (o.is<mir::Int>()) return true;
  const auto* l = o.get_if<mir::Local>();
  return l != nullptr && l->id < repr_.size() && repr_[l->id] == Repr::Native;
}

bool Translator::is_known_number(const MirOperand& o) const {
  if (o.is<mir::Int>() || o.is<mir::Number>()) return true;
  const auto* l = o.get_if<mir::Local>();
  return l != nullptr && (in(numbers_, l->id) || repr_[l->id] == Repr::Native);
}

bool Translator::is_number_word_for_sure(const MirOperand& o) const {
  if (o.is<mir::Int>()) return true;
  if (const auto* n = o.get_if<mir::Number>()) {
    return (std::bit_cast<std::uint64_t>(n->value) >> 56) != 0x7F;
  }
  // Integers converted to doubles stay far below the numbers whose word reads as unit.
  const auto* l = o.get_if<mir::Local>();
  if (l == nullptr) return false;
  return repr_[l->id] == Repr::Native ||
         (l->id < number_constant_.size() && number_constant_[l->id] != 0);
}

// Constants whose word is tagged: a test of them would always fail.
bool Translator::never_number_word(const MirOperand& o) const {
  if (o.is<mir::Bool>()) return true;
  if (const auto* l = o.get_if<mir::Local>())
    return l->id < text_constant_.size() && text_constant_[l->id] != 0;
  const auto* s = o.get_if<mir::Str>();
  return s != nullptr && ctx_.compiler.text_words.count(s->text) != 0;
}

bool Translator::dead_after_read(LocalId x) const {
  return x != 0 && uses_[x] == 1 && defs_[x] == 1 && defined_in_block_[x] != 0;
}

bool Translator::is_truth(const MirOperand& o) const {
  if (o.is<mir::Bool>()) return true;
  const auto* l = o.get_if<mir::Local>();
  return l != nullptr && in(bools_, l->id);
}

// One variable per local 0..N, N the larger of the arity and the highest
// local that the function names.
void Translator::plan_locals() {
  LocalId highest = f_.arity;
  auto see = [&](const MirOperand& o) {
    if (const auto* l = o.get_if<mir::Local>()) highest = std::max(highest, l->id);
  };
  for (const MirBlock& block : f_.blocks) {
    for (const MirStatement& s : block.statements) {
      if (const auto* d = s.get_if<mir::Declare>())
        highest = std::max(highest, d->local);
      else
        highest = std::max(highest, s.dest);
      for_each_operand(s, see);
    }
    if (const auto* sw = block.terminator.get_if<mir::Switch>()) see(sw->value);
  }
  const std::size_t n = highest + 1;
  repr_.assign(n, Repr::Word);
  for (LocalId x = 0; x < n; ++x) {
    if (in(integers_, x))
      repr_[x] = Repr::Native;
    else if (in(numbers_, x))
      repr_[x] = Repr::Double;
  }
  plan_word_bits();
}

void Translator::create_variables() {
  const std::size_t n = repr_.size();
  gp_.resize(n);
  xmm_.resize(n);
  values_.assign(n, std::nullopt);
  register_home_.assign(n, 0);
  if (wants_frame_mode()) {
    // A run works on the frame of the function it came from.
    if (ctx_.run)
      locals_frame_ = x86::qword_ptr(b_.params()[0].as<x86::Gp>());
    else
      locals_frame_ = b_.stack_slot(static_cast<std::uint32_t>(8 * n), 16);
    b_.reuse_without_limit();
    choose_register_homes();
  }
  for (LocalId x = 0; x < n; ++x) {
    if (forwarded_[x] || in_frame(x)) continue;
    if (repr_[x] == Repr::Double || repr_[x] == Repr::Bits) {
      xmm_[x] = b_.new_f64();
      variable_ids_.insert(xmm_[x].id());
    } else {
      gp_[x] = b_.new_i64();
      variable_ids_.insert(gp_[x].id());
    }
  }
}

// How often each local is read; a comparison read once, by the branch that
// follows it, is not stored.
void Translator::count_uses() {
  const std::size_t n = repr_.size();
  uses_.assign(n, 0);
  defs_.assign(n, 0);
  defined_in_block_.assign(n, 0);
  constexpr std::size_t kNowhere = SIZE_MAX;
  std::vector<std::pair<std::size_t, std::size_t>> def_at(n, {kNowhere, 0}),
      use_at(n, {kNowhere, 0});
  for (std::size_t bi = 0; bi < f_.blocks.size(); ++bi) {
    const MirBlock& block = f_.blocks[bi];
    for (std::size_t k = 0; k < block.statements.size(); ++k) {
      const MirStatement& s = block.statements[k];
      for_each_operand(s, [&](const MirOperand& o) {
        if (const auto* l = o.get_if<mir::Local>()) {
          ++uses_[l->id];
          use_at[l->id] = {bi, k};
        }
      });
      if (!s.is<mir::Declare>()) {
        ++defs_[s.dest];
        def_at[s.dest] = {bi, k};
      }
    }
    const std::size_t end = block.statements.size();
    if (const auto* sw = block.terminator.get_if<mir::Switch>()) {
      if (const auto* l = sw->value.get_if<mir::Local>()) {
        ++uses_[l->id];
        use_at[l->id] = {bi, end};
      }
    }
    if (block.terminator.is<mir::Return>() || block.terminator.is<mir::Unterminated>()) {
      ++uses_[0];
      // A piece writes its frame locals back when it returns.
      if (ctx_.frame != nullptr) {
        for (LocalId x : ctx_.frame->written) {
          ++uses_[x];
          use_at[x] = {bi, end};
        }
      }
    }
  }
  forwarded_.assign(n, 0);
  // What a run names is read and written outside it as well.
  if (ctx_.shared != nullptr) {
    for (LocalId x = 0; x < n && x < ctx_.shared->size(); ++x) {
      if ((*ctx_.shared)[x]) {
        ++uses_[x];
        ++defs_[x];
      }
    }
  }
  auto forward = [&](bool big) {
    for (LocalId x = f_.arity + 1; x < n; ++x) {
      if (defs_[x] != 1) continue;
      bool read_later_here = uses_[x] == 1 && use_at[x].first == def_at[x].first &&
                             use_at[x].second > def_at[x].second;
      if (read_later_here && big && use_at[x].second - def_at[x].second > kFrameForwardReach)
        read_later_here = false;
      forwarded_[x] = uses_[x] == 0 || read_later_here;
    }
  };
  forward(false);
  decide_frame_mode();
  if (wants_frame_mode()) forward(true);
  // Temporaries that hold a text constant, read after it is written.
  text_constant_.assign(n, 0);
  for (LocalId x = f_.arity + 1; x < n; ++x) {
    if (forwarded_[x] == 0 || def_at[x].first == kNowhere) continue;
    const MirStatement& def = f_.blocks[def_at[x].first].statements[def_at[x].second];
    const auto* copy = def.get_if<mir::Copy>();
    if (copy != nullptr && never_number_word(copy->value)) text_constant_[x] = 1;
  }
  // Locals whose one write copies a number constant whose word is a number
  // (before it they read as 0): `bind dt = 0.01`.
  number_constant_.assign(n, 0);
  for (LocalId x = f_.arity + 1; x < n; ++x) {
    if (defs_[x] != 1 || def_at[x].first == kNowhere) continue;
    const MirStatement& def = f_.blocks[def_at[x].first].statements[def_at[x].second];
    const auto* copy = def.get_if<mir::Copy>();
    if (copy != nullptr && (copy->value.is<mir::Int>() || copy->value.is<mir::Number>()) &&
        is_number_word_for_sure(copy->value)) {
      number_constant_[x] = 1;
    }
  }
}

// Parameters arrive as words; every other local starts as 0, the number 0.0,
// where a read may find it so (a local written before every read is left
// alone, so that its register is not live before its first write).
void Translator::enter_function() {
  if (ctx_.run) return;  // its function's frame is set up
  const std::vector<x86::Reg>& params = b_.params();
  // A piece's parameters are words of its frame.
  const std::size_t arity = ctx_.frame != nullptr ? f_.arity : params.size();
  // A piece's frame holds an integer local as its integer, any other
  // local as its word.
  auto param = [&](LocalId x) -> Val {
    if (ctx_.frame == nullptr) return Val::word(params[x - 1].as<x86::Gp>());
    x86::Gp w = b_.new_i64();
    cc_.mov(w, frame_word(x));
    return repr_[x] == Repr::Native ? Val::native(w) : Val::word(w);
  };
  if (frame_mode()) {
    // Every local starts as 0, the number 0.0 (and the integer 0).
    b_.zero_words(*locals_frame_, repr_.size());
    for (LocalId x = 0; x < repr_.size(); ++x) {
      if (register_home_[x] != 0 && (x == 0 || x > arity)) zero_variable(x);
    }
    // One register at a time, however many parameters a piece takes.
    b_.track_temporaries(true);
    for (LocalId x = 1; x <= arity && x < repr_.size(); ++x) {
      const std::size_t mark = b_.temporaries_mark();
      store(x, param(x));
      b_.release_temporaries(mark);
    }
    b_.track_temporaries(false);
    return;
  }
  // Not needed in frame mode: its cost grows with blocks times locals.
  const std::vector<bool> unwritten = maybe_unwritten_reads(f_, true);
  for (LocalId x = 0; x < repr_.size(); ++x) {
    if (x >= 1 && x <= arity) {
      store(x, param(x));
    } else if (!forwarded_[x] && (x == 0 || x >= unwritten.size() || unwritten[x])) {
      zero_variable(x);
    }
  }
}

void Translator::zero_variable(LocalId x) {
  if (repr_[x] == Repr::Double || repr_[x] == Repr::Bits)
    cc_.xorps(xmm_[x], xmm_[x]);
  else
    cc_.xor_(gp_[x].r32(), gp_[x].r32());
}

void Translator::run() {
  plan_locals();
  in_loop_ = blocks_in_loops(f_);
  count_uses();
  plan_text_appends();
  create_variables();
  enter_function();
  create_list_views();
  plan_list_drops();
  entry_end_ = cc_.cursor();
  blocks_.clear();
  for (std::size_t i = 0; i < f_.blocks.size(); ++i) blocks_.push_back(b_.new_block());
  for (std::size_t i = 0; i < f_.blocks.size(); ++i) translate_block(i);
}

// A comparison that only decides the block's branch is emitted by the
// branch: either the last statement computes it into the local the branch
// reads, or the statement before it does and the last one copies it there.
Translator::FusionPlan Translator::plan_fusion(const MirBlock& block) const {
  FusionPlan plan;
  const auto* sw = block.terminator.get_if<mir::Switch>();
  if (!fusion_enabled_ || sw == nullptr || block.statements.empty()) return plan;
  const auto* held = sw->value.get_if<mir::Local>();
  if (held == nullptr || held->id == 0 || uses_[held->id] != 1) return plan;
  auto is_compare = [](const MirStatement& s) {
    const auto* bin = s.get_if<mir::Binary>();
    return bin != nullptr && bin->op >= BinOpKind::Eq && bin->op <= BinOpKind::Ge;
  };
  const std::size_t last = block.statements.size() - 1;
  const MirStatement& s = block.statements[last];
  if (s.dest == held->id && is_compare(s)) {
    plan.compare = last;
  } else if (const auto* copy = s.get_if<mir::Copy>(); copy != nullptr && s.dest == held->id) {
    const auto* from = copy->value.get_if<mir::Local>();
    if (from != nullptr && from->id != 0 && uses_[from->id] == 1 && last >= 1 &&
        block.statements[last - 1].dest == from->id && is_compare(block.statements[last - 1])) {
      plan.compare = last - 1;
      plan.copy = last;
    }
  }
  plan.holder = held->id;
  return plan;
}

void Translator::translate_block(std::size_t index) {
  b_.switch_to(blocks_[index]);
  const std::vector<std::uint8_t> starts =
      frame_mode() ? std::vector<std::uint8_t>() : fast_copy_groups(index);
  if (starts.empty()) {
    translate_body(index, {});
    return;
  }
  // The fast copy first, then the generic copy its tests leave to.
  std::vector<asmjit::Label> groups(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (starts[k] != 0) groups[k] = b_.new_block();
  }
  fast_ = true;
  fast_numbers_.clear();
  bails_ = 0;
  translate_body(index, groups);
  fast_ = false;
  bail_ = asmjit::Label();
  fast_numbers_.clear();
  if (bails_ != 0) translate_body(index, groups);  // else nothing enters it
}

void Translator::translate_body(std::size_t index, const std::vector<asmjit::Label>& groups) {
  const MirBlock& block = f_.blocks[index];
  // The fast copy is followed by the generic one: it falls through nowhere.
  next_block_ = index + 1 < blocks_.size() && !fast_ ? blocks_[index + 1] : asmjit::Label();
  pending_.reset();
  block_index_ = index;
  view_position_ = 0;
  view_group_start_ = 0;
  enter_block_views();
  roots_.clear();
  keep_view_.reset();
  std::vector<LocalId> written;
  const FusionPlan plan = plan_fusion(block);
  const std::size_t count = block.statements.size();
  // Temporaries live within their statement, except the values handed to a
  // later statement and the list views, which live to the end of the block.
  // Blocks on a loop keep registers of their own: shared with other code,
  // the allocator kept fewer values of hot loops in registers.
  // A generic copy is cold: its registers are shared like those of code
  // outside loops, and it keeps no index from one statement to the next.
  const bool generic_copy = !fast_ && !groups.empty();
  b_.track_temporaries(!in_loop_[index] || generic_copy || frame_mode());
  number_indexes_.clear();
  scaled_indexes_.clear();
  keep_indexes_ = in_loop_[index] != 0 && !generic_copy && !frame_mode();
  compact_ = compact_straight_code_ && !ctx_.run_in_loop && in_loop_[index] == 0;
  const std::size_t block_mark = b_.temporaries_mark();
  std::size_t mark = block_mark;
  std::size_t written_mark = 0;
  std::vector<std::uint32_t> kept;
  std::vector<x86::Reg> consumed;  // values of temporaries read by their one reader
  auto value_reg = [](const Val& v) -> x86::Reg {
    if (v.repr == Repr::Double || v.repr == Repr::Bits) return v.xmm;
    return v.gp;
  };
  const MirStatement* last = nullptr;
  auto end_statement = [&] {
    kept.clear();
    for (std::size_t i = written_mark; i < written.size(); ++i) {
      const std::optional<Val>& v = values_[written[i]];
      if (v && uses_[written[i]] != 0) kept.push_back(value_reg(*v).id());
    }
    b_.release_temporaries(mark, kept);
    consumed.clear();
    // A comparison left to the branch reads its operands there.
    if (last != nullptr && !pending_) {
      for_each_operand(*last, [&](const MirOperand& o) {
        const auto* l = o.get_if<mir::Local>();
        if (l != nullptr && l->id < values_.size() && forwarded_[l->id] && values_[l->id]) {
          consumed.push_back(value_reg(*values_[l->id]));
        }
      });
    }
    for (const x86::Reg& r : consumed) {
      if (std::find(kept.begin(), kept.end(), r.id()) == kept.end()) b_.release_temporary(r);
    }
    mark = b_.temporaries_mark();
    written_mark = written.size();
    last = nullptr;
  };
  for (std::size_t k = 0; k < count; ++k) {
    end_statement();
    if (k < groups.size() && groups[k].isValid()) {
      enter_group(groups[k]);
      view_group_start_ = k;
    }
    const MirStatement& s = block.statements[k];
    last = &s;
    if (s.is<mir::Declare>()) continue;
    if (k == plan.copy && pending_) continue;  // the branch reads the comparison itself
    std::optional<LocalId> fuse_into;
    if (k == plan.compare) fuse_into = plan.holder;
    // A number computed into a temporary that the next statement only
    // copies into a variable is computed into that variable.
    std::optional<LocalId> into;
    bool forwarded = false;
    // The same for an arithmetic result held as bits.
    const Repr held = s.dest < repr_.size() ? repr_[s.dest] : Repr::Word;
    const bool bits_result =
        held == Repr::Bits && s.is<mir::Binary>() && s.get_if<mir::Binary>()->op <= BinOpKind::Rem;
    if (!frame_mode() && s.is<mir::Binary>() && (held == Repr::Double || bits_result)) {
      if (!forwarded_[s.dest]) into = s.dest;
      if (k + 1 < count && k + 1 != plan.copy) {
        const MirStatement& next = block.statements[k + 1];
        const auto* copy = next.get_if<mir::Copy>();
        const auto* from = copy != nullptr ? copy->value.get_if<mir::Local>() : nullptr;
        if (from != nullptr && from->id == s.dest && s.dest != 0 && uses_[s.dest] == 1 &&
            next.dest != s.dest && repr_[next.dest] == held && !forwarded_[next.dest]) {
          into = next.dest;
          forwarded = true;
        }
      }
    }
    if (keep_view_ && keep_view_until_ < k) keep_view_.reset();
    statement_index_ = k;
    view_position_ = k + 1;
    current_dest_ = s.dest;
    next_statement_ = k + 1 < count ? &block.statements[k + 1] : nullptr;
    root_of_.reset();
    rejoined_ = false;
    pure_call_ = false;
    call_statement_ = s.is<mir::Call>();
    Val v = translate_rvalue(s, fuse_into, into);
    if (fast_) end_fast_statement(s, forwarded || own_update_done_ || indexes_done_ != 0);
    // Not in a block's fast and generic copies: the generic copy may run
    // the statements of a group again.
    if (!fast_ && groups.empty()) drop_list_after(k);
    forget_index(s.dest);
    if (forwarded) forget_index(block.statements[k + 1].dest);
    if (root_of_) roots_[s.dest] = *root_of_;
    defined_in_block_[s.dest] = 1;
    written.push_back(s.dest);
    if (fuse_into && pending_) continue;
    for (; indexes_done_ != 0; --indexes_done_) {
      ++k;  // an item read that the statement did
      const LocalId read = block.statements[k].dest;
      fast_numbers_.erase(read);
      forget_index(read);
      defined_in_block_[read] = 1;
      written.push_back(read);
    }
    if (v.stored) {
      if (forwarded || own_update_done_) {
        ++k;  // the copy is done
        const LocalId copied = block.statements[k].dest;
        fast_numbers_.erase(copied);
        defined_in_block_[copied] = 1;
        written.push_back(copied);
        // A change in place leaves the word, its view and what is known of
        // its items as they were.
        if (own_update_done_ && keep_view_ && *keep_view_ == copied)
          number_indexes_.erase(copied);
        else
          forget_index(copied);
        if (own_update_done_ && (!keep_view_ || *keep_view_ != copied)) forget_list_view(copied);
        own_update_done_ = false;
      }
      continue;
    }
    store(s.dest, v);
  }
  end_statement();
  for (LocalId x : written) defined_in_block_[x] = 0;
  bail_ = asmjit::Label();  // the terminator's tests leave the block either way
  view_position_ = count;
  enter_loop(index, block.terminator);
  terminate(block.terminator);
  b_.release_temporaries(block_mark);
  b_.track_temporaries(false);
}

void Translator::forget_index(LocalId local) {
  number_indexes_.erase(local);
  forget_number_items(local);
  roots_.erase(local);
  std::erase_if(roots_, [&](const auto& root) { return root.second == local; });
}

// On the way into a loop, the values the loop's first block reads in
// floating-point registers, and the tag limit, are read once: the
// allocator then enters the loop with them in registers instead of
// reloading them from the frame in every turn.
void Translator::enter_loop(std::size_t index, const MirTerminator& t) {
  const auto* g = t.get_if<mir::Goto>();
  if (frame_mode() || g == nullptr || g->target <= index || g->target >= f_.blocks.size() ||
      in_loop_[g->target] == 0)
    return;
  std::vector<std::uint32_t> seen;
  auto touch = [&](const x86::Xmm& x) {
    if (std::find(seen.begin(), seen.end(), x.id()) != seen.end()) return;
    seen.push_back(x.id());
    cc_.ucomisd(x, x);
  };
  touch(tag_limit());
  const MirBlock& header = f_.blocks[g->target];
  auto read = [&](const MirOperand& o) {
    const auto* l = o.get_if<mir::Local>();
    if (l == nullptr || l->id >= repr_.size() || forwarded_[l->id]) return;
    if (repr_[l->id] == Repr::Double || repr_[l->id] == Repr::Bits) touch(xmm_[l->id]);
  };
  for (const MirStatement& s : header.statements) for_each_operand(s, read);
  if (const auto* sw = header.terminator.get_if<mir::Switch>()) read(sw->value);
}

Val Translator::convert(const Val& v, Repr to) {
  if (v.repr == to) return v;
  // Bits and doubles share the register file; a double is its number word.
  if ((v.repr == Repr::Bits && to == Repr::Double) || (v.repr == Repr::Double && to == Repr::Bits))
    return Val{to, {}, v.xmm};
  switch (to) {
    case Repr::Bits:
      if (v.repr == Repr::Word) return Val::bits(b_.bits_to_f64(v.gp));
      return Val::bits(b_.i64_to_f64(v.gp));
    case Repr::Native:
      if (v.repr == Repr::Double || v.repr == Repr::Bits)
        return Val::native(b_.f64_to_i64_saturating(v.xmm));
      return Val::native(b_.f64_to_i64_saturating(b_.bits_to_f64(v.gp)));
    case Repr::Double:
      if (v.repr == Repr::Word) return Val::dbl(b_.bits_to_f64(v.gp));
      return Val::dbl(b_.i64_to_f64(v.gp));
    case Repr::Word:
      return Val::word(to_word(v));
  }
  return v;
}

Val Translator::local_value(LocalId x) {
  if (x >= repr_.size()) codegen_fatal("code generation failed: a local without a variable");
  if (forwarded_[x]) {
    if (!values_[x]) codegen_fatal("code generation failed: a temporary read before it is written");
    return *values_[x];
  }
  if (in_frame(x)) {
    if (repr_[x] == Repr::Double || repr_[x] == Repr::Bits) {
      x86::Xmm v = b_.new_f64();
      cc_.movsd(v, local_slot(x));
      return Val{repr_[x], {}, v};
    }
    x86::Gp v = b_.new_i64();
    cc_.mov(v, local_slot(x));
    return Val{repr_[x], v, {}};
  }
  return Val{repr_[x], gp_[x], xmm_[x]};
}

void Translator::decide_frame_mode() {
  std::size_t size = ctx_.frame != nullptr ? ctx_.frame->slots.size() : 0, loop_units = 0;
  for (std::size_t i = 0; i < f_.blocks.size(); ++i) {
    for (const MirStatement& s : f_.blocks[i].statements) {
      const std::size_t units = statement_units(s);
      size += units;
      if (in_loop_[i] != 0) loop_units += units;
    }
  }
  const auto variables = static_cast<std::size_t>(
      std::count(forwarded_.begin(), forwarded_.end(), std::uint8_t{0}));
  // A piece of the entry is straight code run once: its registers would
  // cost the allocator more than they save. A piece of another function
  // may run hot: in registers within the budget of any function.
  const bool piece = ctx_.frame != nullptr && !ctx_.loop;
  wants_frame_ = ctx_.run || ctx_.calls_runs || (piece && ctx_.frame->once) ||
                 jit::wants_frame_mode(size, loop_units, variables);
  // Compact code where it runs once (the entry and its pieces) or in the
  // runs of a long function; any other function in frame mode may be hot,
  // and keeps the inline forms.
  compact_straight_code_ = wants_frame_ && (ctx_.entry || ctx_.run);
}

// The locals used most in loops, up to a few per register file, keep a
// variable; not in a run, whose locals are words of its function's frame
// that the run's next call reads, nor those a run shares with its function.
void Translator::choose_register_homes() {
  const std::size_t n = repr_.size();
  if (ctx_.run) return;
  std::vector<std::uint64_t> weight(n, 0);
  for (std::size_t i = 0; i < f_.blocks.size(); ++i) {
    const std::uint64_t w = in_loop_[i] != 0 ? kLoopUseWeight : 1;
    auto see = [&](const MirOperand& o) {
      if (const auto* l = o.get_if<mir::Local>(); l != nullptr && l->id < n) weight[l->id] += w;
    };
    for (const MirStatement& s : f_.blocks[i].statements) {
      for_each_operand(s, see);
      if (!s.is<mir::Declare>() && s.dest < n) weight[s.dest] += w;
    }
    if (const auto* sw = f_.blocks[i].terminator.get_if<mir::Switch>()) see(sw->value);
  }
  std::vector<LocalId> candidates;
  for (LocalId x = 0; x < n; ++x) {
    const bool shared = ctx_.shared != nullptr && x < ctx_.shared->size() && (*ctx_.shared)[x];
    if (!forwarded_[x] && !shared && weight[x] >= kLeastHomeWeight) candidates.push_back(x);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](LocalId a, LocalId b) { return weight[a] > weight[b]; });
  std::size_t gp = 0, xmm = 0;
  for (LocalId x : candidates) {
    std::size_t& taken = repr_[x] == Repr::Double || repr_[x] == Repr::Bits ? xmm : gp;
    if (taken == kRegisterHomes) continue;
    ++taken;
    register_home_[x] = 1;
  }
}

x86::Mem Translator::local_slot(LocalId x) const {
  const LocalId slot = ctx_.run_slots != nullptr ? ctx_.run_slots->at(x) : x;
  return locals_frame_->cloneAdjusted(static_cast<std::int64_t>(8 * slot));
}

void Translator::store(LocalId dest, const Val& v) {
  if (dest >= repr_.size()) return;
  if (!keep_view_ || *keep_view_ != dest) forget_list_view(dest);
  if (forwarded_[dest]) {
    // A word's bits stay in their register until the read.
    const bool keep = v.repr == Repr::Bits || (v.number && v.repr == Repr::Double);
    Val c = keep && repr_[dest] == Repr::Word ? v : convert(v, repr_[dest]);
    c.stored = false;
    c.number = v.number && (c.repr == Repr::Double || c.repr == Repr::Bits);
    // A value still held by a variable is taken now: the variable may be
    // written before the temporary is read.
    if ((c.repr == Repr::Double || c.repr == Repr::Bits) && variable_ids_.count(c.xmm.id()) != 0) {
      x86::Xmm x = b_.new_f64();
      b_.copy_f64(x, c.xmm);
      c.xmm = x;
    } else if (c.repr != Repr::Double && variable_ids_.count(c.gp.id()) != 0) {
      x86::Gp g = b_.new_i64();
      cc_.mov(g, c.gp);
      c.gp = g;
    }
    values_[dest] = c;
    held_ids_.insert(c.repr == Repr::Double || c.repr == Repr::Bits ? c.xmm.id() : c.gp.id());
    return;
  }
  if (in_frame(dest)) {
    const Val c = convert(v, repr_[dest]);
    if (c.repr == Repr::Double || c.repr == Repr::Bits)
      cc_.movsd(local_slot(dest), c.xmm);
    else
      cc_.mov(local_slot(dest), c.gp);
    return;
  }
  switch (repr_[dest]) {
    case Repr::Native:
      if (v.repr == Repr::Native)
        cc_.mov(gp_[dest], v.gp);
      else if (v.repr == Repr::Double || v.repr == Repr::Bits)
        cc_.mov(gp_[dest], b_.f64_to_i64_saturating(v.xmm));
      else
        cc_.mov(gp_[dest], b_.f64_to_i64_saturating(b_.bits_to_f64(v.gp)));
      break;
    case Repr::Double:
      if (v.repr == Repr::Double || v.repr == Repr::Bits)
        b_.copy_f64(xmm_[dest], v.xmm);
      else if (v.repr == Repr::Word)
        b_.bits_to_f64(xmm_[dest], v.gp);
      else
        b_.i64_to_f64(xmm_[dest], v.gp);
      break;
    case Repr::Word:
      cc_.mov(gp_[dest], to_word(v));
      break;
    case Repr::Bits:
      b_.copy_f64(xmm_[dest], convert(v, Repr::Bits).xmm);
      break;
  }
}

void Translator::jump(asmjit::Label target) {
  if (next_block_.isValid() && target == next_block_) return;  // falls through
  cc_.jmp(target);
}

void Translator::terminate(const MirTerminator& t) {
  if (const auto* g = t.get_if<mir::Goto>()) {
    jump(blocks_.at(g->target));
    return;
  }
  if (const auto* sw = t.get_if<mir::Switch>()) {
    BlockId then_block = sw->otherwise, else_block = sw->otherwise;
    for (const mir::SwitchCase& c : sw->cases) {
      if (c.value == 1)
        then_block = c.target;
      else if (c.value == 0)
        else_block = c.target;
    }
    const auto* held = sw->value.get_if<mir::Local>();
    if (pending_ && held != nullptr && held->id == pending_->holder) {
      const PendingCompare p = *pending_;
      pending_.reset();
      if (then_block == sw->otherwise && else_block == sw->otherwise) {
        jump(blocks_.at(sw->otherwise));
      } else if (p.checked) {
        branch_on_checked_compare(p, blocks_.at(then_block), blocks_.at(else_block));
      } else {
        FlagTest test = emit_compare(p);
        branch(test, blocks_.at(then_block), blocks_.at(else_block));
      }
      return;
    }
    x86::Gp w = operand_to_word(sw->value);
    if (then_block == sw->otherwise) {
      jump(blocks_.at(sw->otherwise));
    } else if (is_truth(sw->value)) {
      branch_on_true_word(w, blocks_.at(then_block), blocks_.at(else_block));
    } else {
      branch_on_truth(w, blocks_.at(then_block), blocks_.at(else_block));
    }
    return;
  }
  // Return, and a block the lowering left without an end, return local 0.
  if (ctx_.frame != nullptr) {
    for (LocalId x : ctx_.frame->written) {
      const std::size_t mark = b_.temporaries_mark();
      const Val v = local_value(x);
      cc_.mov(frame_word(x), v.repr == Repr::Native ? v.gp : to_word(v));
      if (frame_mode()) b_.release_temporaries(mark);
    }
  }
  b_.ret(to_word(local_value(0)));
}

x86::Mem Translator::frame_word(LocalId param) {
  const std::uint32_t slot = ctx_.frame->slots.at(param - 1);
  return x86::qword_ptr(b_.params()[0].as<x86::Gp>(), static_cast<std::int32_t>(8 * slot));
}

void Translator::branch(const FlagTest& test, asmjit::Label then_target,
                        asmjit::Label else_target) {
  using Kind = FlagTest::Kind;
  switch (test.kind) {
    case Kind::Plain:
      if (next_block_.isValid() && then_target == next_block_) {
        cc_.j(x86::negateCond(test.cond), else_target);
      } else {
        cc_.j(test.cond, then_target);
        jump(else_target);
      }
      return;
    case Kind::FloatEq:  // equal and ordered
      cc_.jne(else_target);
      cc_.jp(else_target);
      jump(then_target);
      return;
    case Kind::FloatNe:  // unequal or unordered
      cc_.jne(then_target);
      cc_.jp(then_target);
      jump(else_target);
      return;
  }
}

void Translator::jump_unless_number(const x86::Gp& word, asmjit::Label target) {
  x86::Gp t = b_.new_i64();
  cc_.mov(t, word);
  cc_.shr(t, 56);
  cc_.cmp(t, 0x7F);
  cc_.je(target);
}

// Truth in compiled code: a number is true unless it is 0.0 or -0.0 (NaN is
// true); a tagged word is true unless it is the false word or the unit word.
void Translator::branch_on_truth(const x86::Gp& word, asmjit::Label then_target,
                                 asmjit::Label else_target) {
  asmjit::Label tagged = b_.new_block();
  jump_unless_number(word, tagged);
  x86::Gp t = b_.new_i64();
  cc_.mov(t, word);
  cc_.add(t, t);  // drops the sign bit: zero only for 0.0 and -0.0
  cc_.jz(else_target);
  cc_.jmp(then_target);
  b_.switch_to(tagged);
  x86::Gp u = b_.new_i64();
  cc_.mov(u, word);
  cc_.bts(u, 48);  // the unit word becomes the false word
  cc_.cmp(u, word_const(kFalseWord));
  cc_.je(else_target);
  jump(then_target);
}

void Translator::branch_on_true_word(const x86::Gp& word, asmjit::Label then_target,
                                     asmjit::Label else_target) {
  cc_.cmp(word, word_const(kTrueWord));
  branch(FlagTest{FlagTest::Kind::Plain, x86::CondCode::kE}, then_target, else_target);
}

x86::Gp Translator::word_from_flags(const FlagTest& test) {
  x86::Gp r = b_.new_i64(), t = b_.new_i64();
  cc_.mov(t, asmjit::Imm(kTrueWord));
  switch (test.kind) {
    case FlagTest::Kind::Plain:
      cc_.mov(r, asmjit::Imm(kFalseWord));
      cc_.cmov(test.cond, r, t);
      break;
    case FlagTest::Kind::FloatEq: {
      x86::Gp f = b_.new_i64();
      cc_.mov(f, asmjit::Imm(kFalseWord));
      cc_.mov(r, f);
      cc_.cmove(r, t);
      cc_.cmovp(r, f);
      break;
    }
    case FlagTest::Kind::FloatNe:
      cc_.mov(r, asmjit::Imm(kFalseWord));
      cc_.cmovne(r, t);
      cc_.cmovp(r, t);
      break;
  }
  return r;
}

}  // namespace kest::jit
