// The translator of one function, shared by the files that implement it:
// translate_function.cpp (frame, locals, terminators, truth tests),
// translate_rvalue.cpp (statements, operands, calls) and binary_ops.cpp.
//
// Values. A local's variable holds one of four forms, fixed per local from
// number-type inference: a JitValue word (most locals), a native signed
// 64-bit integer (integer locals), a double (locals known to hold a
// number) or the bits of a word in a floating-point register (locals only
// ever computed by arithmetic, which mostly hold numbers). A double local
// holds exactly the bits of the number word it stands for; keeping it in a
// floating-point register only saves the moves between the two register
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "builtins/names.hpp"
#include "compiler/jit/translate.hpp"

namespace kest::jit {

// The list that a call of list_set changes; null for any other call.
const MirOperand* list_of_set(const mir::Call& call);

// What a statement does to a set of locals (a bit each) for a backward
// liveness pass: the bits it reads, and those its write clears.
struct LiveEffect {
  std::uint64_t reads = 0, clears = 0;
};
// live[b][k]: the bits read on some path from statement k of block b before
// they are cleared, live[b][count] at the block's end; `end_reads[b]`, when
// given, are read by block b's terminator (view_clears.cpp).
std::vector<std::vector<std::uint64_t>> live_bits(const MirFunction& f,
                                                 const std::vector<std::vector<LiveEffect>>& effects,
                                                 const std::vector<std::uint64_t>& end_reads);

inline constexpr std::uint64_t kUnitWord = 0x7F00'0000'0000'0000ULL;
inline constexpr std::uint64_t kFalseWord = 0x7F01'0000'0000'0000ULL;
inline constexpr std::uint64_t kTrueWord = 0x7F02'0000'0000'0000ULL;

// In frame mode, calls of more arguments than this make and store one
// argument word at a time.
inline constexpr std::size_t kStreamedArguments = 16;

enum class Repr : std::uint8_t { Word, Native, Double, Bits };

// The value a statement computes.
struct Val {
  Repr repr = Repr::Word;
  x86::Gp gp;    // Word and Native
  x86::Xmm xmm;  // Double and Bits

  static Val word(const x86::Gp& g) { return {Repr::Word, g, {}}; }
  static Val native(const x86::Gp& g) { return {Repr::Native, g, {}}; }
  static Val dbl(const x86::Xmm& x) { return {Repr::Double, {}, x}; }
  static Val bits(const x86::Xmm& x) { return {Repr::Bits, {}, x}; }

  bool stored = false;  // computed straight into the receiving local's variable
  // A number on every path that reaches here (Double and Bits only):
  // computed inline from number words or read from a number item, with no
  // slow path that rejoins. Its reader needs no test of the word. Only a
  // temporary's value keeps it.
  bool number = false;
};

// The flags left by a comparison and how to read them.
struct FlagTest {
  enum class Kind : std::uint8_t { Plain, FloatEq, FloatNe } kind = Kind::Plain;
  x86::CondCode cond = x86::CondCode::kE;  // Plain only
};

// A comparison whose result only decides the branch that ends the block;
// it is emitted there instead of being stored.
struct PendingCompare {
  LocalId holder = 0;  // the local the branch reads
  BinOpKind op = BinOpKind::Eq;
  MirOperand lhs;
  MirOperand rhs;
  bool integer = false;  // both operands integers
  bool checked = false;  // neither both integers nor both known numbers: tested at run time
};

class Translator {
 public:
  Translator(FunctionBuilder& builder, const MirFunction& function,
             const TranslationContext& context);
  void run();

 private:
  // translate_function.cpp
  void plan_locals();
  // word_bits.cpp: the word locals held as bits in floating-point registers.
  void plan_word_bits();
  // The operand's word in a floating-point register, tested: a word that is
  // not a number jumps to `slow`.
  // `nan_to_slow`: NaNs that are numbers go to `slow` too (for callers whose
  // slow path gives the same for them).
  x86::Xmm tested_bits(const MirOperand& operand, asmjit::Label slow, bool nan_to_slow = false);
  // Jumps to `slow` when the bits are not a number word.
  void jump_unless_number_bits(const x86::Xmm& bits, asmjit::Label slow, bool nan_to_slow);
  // The least number whose word is tagged, in a register of the whole function.
  const x86::Xmm& tag_limit();
  void count_uses();
  void create_variables();
  // A large function keeps its locals in a frame of words on its stack
  // instead of registers: the allocator's work then grows with the
  // function's length, not with its length times its live values. Its few
  // locals most used in loops still get registers of their own.
  bool frame_mode() const { return locals_frame_.has_value(); }
  bool wants_frame_mode() const { return wants_frame_; }
  void decide_frame_mode();
  // Whether the local lives in the frame (else in a variable of its own).
  bool in_frame(LocalId local) const { return frame_mode() && register_home_[local] == 0; }
  void choose_register_homes();
  // Sets the local's variable to 0 (the number 0.0, or the integer 0).
  void zero_variable(LocalId local);
  // A call of a run of this function's statements, or of one of its loops,
  // made a function of its own.
  Val call_run(const std::string& name);
  x86::Mem local_slot(LocalId local) const;
  void enter_function();
  // A piece's frame word of one of its parameters.
  x86::Mem frame_word(LocalId param);
  struct FusionPlan {
    std::size_t compare = SIZE_MAX;  // statement index of the comparison
    std::size_t copy = SIZE_MAX;     // of the copy that hands it to the branch
    LocalId holder = 0;              // the local the branch reads
  };
  FusionPlan plan_fusion(const MirBlock& block) const;
  void translate_block(std::size_t index);
  // The statements and terminator of a block; `groups`, when not empty,
  // holds the generic copy's label of each statement group by its first
  // statement.
  void translate_body(std::size_t index, const std::vector<asmjit::Label>& groups);

  // fast_copy.cpp. A loop block whose arithmetic tests the same locals
  // again and again is emitted twice. The fast copy's failed tests never
  // rejoin it: they go to the start of the current statement group in the
  // generic copy, which re-runs the group knowing nothing. So the fast copy
  // knows which locals hold number words and tests each once. A group is a
  // run of statements no forwarded temporary outlives; it can only be re-run
  // up to its first write of a variable and its first path that rejoins.
  // By statement, whether a group starts there; empty when the block is
  // emitted once.
  std::vector<std::uint8_t> fast_copy_groups(std::size_t index) const;
  void enter_group(asmjit::Label group);
  // Where a failed test may go to the group's start.
  bool can_bail() const;
  void end_fast_statement(const MirStatement& s, bool wrote_next);
  void enter_loop(std::size_t index, const MirTerminator& terminator);
  void terminate(const MirTerminator& terminator);
  void store(LocalId dest, const Val& value);
  // The current value of a local in its representation.
  Val local_value(LocalId local);
  // The value in another representation, as a store into such a local makes it.
  Val convert(const Val& value, Repr to);
  void jump(asmjit::Label target);
  void branch(const FlagTest& test, asmjit::Label then_target, asmjit::Label else_target);
  void branch_on_truth(const x86::Gp& word, asmjit::Label then_target, asmjit::Label else_target);
  void branch_on_true_word(const x86::Gp& word, asmjit::Label then_target,
                           asmjit::Label else_target);
  // Jumps to `target` when the word is not a number.
  void jump_unless_number(const x86::Gp& word, asmjit::Label target);
  x86::Gp word_from_flags(const FlagTest& test);
  x86::Gp word_const(std::uint64_t bits) { return b_.iconst(bits); }

  // Emits what `emit` emits out of line, after the function's other code:
  // paths that are seldom taken cost the common path no jump over them.
  template <class F>
  void cold(F&& emit) {
    asmjit::BaseNode* hot = cc_.cursor();
    if (cold_tail_ == nullptr) cold_tail_ = cc_.func()->exitNode()->prev();
    cc_.setCursor(cold_tail_);
    const bool was_cold = in_cold_;
    in_cold_ = true;
    emit();
    in_cold_ = was_cold;
    cold_tail_ = cc_.cursor();
    cc_.setCursor(hot);
  }

  // translate_rvalue.cpp
  // `fuse_into`: the comparison may be left to the branch that reads this local.
  Val translate_rvalue(const MirStatement& statement, std::optional<LocalId> fuse_into,
                       std::optional<LocalId> into);
  std::optional<Val> index_path(const MirStatement& s);
  Val translate_copy(const mir::Copy& copy, LocalId dest);
  Val translate_unary(const mir::Unary& unary);
  Val translate_call(const mir::Call& call);
  Val call_by_name(const std::string& name, const std::vector<MirOperand>& args);
  // A call of a number leaf with number arguments, computed in place.
  Val inline_number_leaf(const NumberLeaf& leaf, const std::vector<MirOperand>& args);
  // `own_update`: the call's result only replaces the list its first
  // argument names, as in `bind xs = list_set(xs, i, v)`.
  Val call_direct_builtin(const struct DirectBuiltinRow& row, const std::vector<MirOperand>& args,
                          const std::vector<x86::Gp>& words, bool own_update);
  Val call_math(RuntimeFn runtime, const std::vector<x86::Gp>& words);
  Val math_on_bits(RuntimeFn runtime, const MirOperand& arg);
  x86::Xmm math_of(RuntimeFn runtime, const x86::Xmm& x);
  Val generic_builtin_call(const std::string& name, const std::vector<x86::Gp>& args);
  Val builtin_call_by_id(const BuiltinMatch& builtin, const std::string& name,
                         const std::vector<x86::Gp>& args);
  x86::Gp bridge_call_by_id(const BuiltinMatch& builtin, const std::string& name,
                            const std::vector<x86::Gp>& args);
  // The statement being translated updates the local `first` names: the
  // statement after it copies its result, read nowhere else, there.
  // `appends`: a text append, which also takes a local whose word is held
  // as bits (arithmetic writes it too), since the call gives the word back.
  bool updates_own_local(const MirOperand& first, bool appends = false) const;
  // Whether copying the operand's word leaves a second holder of it.
  bool copy_shares(const MirOperand& operand) const;
  // Marks the cell of a list or text word shared (any other word is left alone).
  void share_if_cell(const x86::Gp& word);
  // Items read and written without a runtime call (jit_inline.hpp): each
  // falls back to the runtime function for anything but a number item of a
  // live list cell at an index in range.
  x86::Gp list_cell_address(const x86::Gp& list, asmjit::Label slow, bool writable);
  x86::Gp number_item(const x86::Gp& cell, const x86::Gp& index, asmjit::Label slow);
  x86::Gp index_from_word(const x86::Gp& word, asmjit::Label slow);
  // `bits`: the item as the bits of its word in a floating-point register.
  // `index_word` may be left invalid for a number index.
  Val list_get(const x86::Gp& list, const MirOperand* index, const x86::Gp& index_word,
               std::optional<LocalId> local, bool bits);
  x86::Gp list_push(const x86::Gp& list, const x86::Gp& value);
  // What the code learnt about the list in a local: set by the first read
  // or change of an item that found a live list cell, kept until the local
  // is written or a call that may change a list is made, and, unless the
  // views span blocks, until the block ends. A count of 0 means not known
  // (an empty list is looked at each time). Both live in the frame: read
  // once or twice per item, they are not worth two registers each.
  // `writable` is the count once a change in place found the list's cell
  // and items held by no other word, and 0 again as soon as that may no
  // longer hold: when the view is cleared or any word is shared.
  struct ListView {
    x86::Mem begin, count, writable;
  };
  ListView new_list_view();
  // Decides whether views span blocks; if so, makes one view for each local
  // whose items are read or changed in place, cleared on entry.
  void create_list_views();
  bool views_cost_more(std::size_t viewed) const;
  template <class F>
  void gather_viewed(F&& add, bool loops_only) const;
  void enter_block_views();
  // The view of `local`, made (not yet valid) when a block's own views have
  // none; null when the local has none.
  const ListView* view_of(LocalId local);
  // The view of `local`, whose word is `list`, made valid on the
  // fall-through path; a word that is no live list cell jumps to `slow`.
  const ListView& list_view(LocalId local, const x86::Gp& list, asmjit::Label slow);
  // Finds, for each statement, the views that a call in it must clear
  // (view_clears.cpp).
  void plan_view_clears(const std::vector<LocalId>& viewed);
  // Whether a call at the current statement must clear the view of `local`.
  bool view_needed(LocalId local) const;
  // Finds the statements after which a list local is read no more, so that
  // its cell may be freed there (list_drops.cpp).
  void plan_list_drops();
  // The list local that a statement reads without handing its word on; 0
  // for none.
  LocalId list_read_by(const MirStatement& s) const;
  // After the statement at `k` of the current block: frees the cell of the
  // list local that it read last, when it planned one and no other word
  // names the cell.
  void drop_list_after(std::size_t k);
  // Before a call that may change lists or their items.
  void forget_list_views();
  // When `local` is written.
  void forget_list_view(LocalId local);
  x86::Mem view_item(const ListView& view, const x86::Gp& index, asmjit::Label slow);
  x86::Mem writable_item(const ListView& view, const x86::Gp& list, const x86::Gp& index,
                         asmjit::Label slow);
  x86::Mem bounded_item_unchecked(const ListView& view, const x86::Gp& index, asmjit::Label slow);
  x86::Mem first_viewed_item(LocalId local, const x86::Gp& list, const x86::Gp& index,
                             asmjit::Label slow);
  // Loads the view of the live list cell that `list` names (else a jump to
  // `slow`); the count, in a register.
  x86::Gp look_view(const ListView& view, const x86::Gp& list, asmjit::Label slow);
  // The same below the bound `bound`, a count of the view.
  x86::Mem bounded_item(const ListView& view, const x86::Mem& bound, const x86::Gp& index,
                        asmjit::Label slow);
  // The same without the test of the item's kind.
  x86::Mem bounded_item_any(const ListView& view, const x86::Mem& bound, const x86::Gp& index,
                            asmjit::Label slow);
  // Whether `list[index]` (both locals) was found a number item earlier in
  // the block, on every path that can find the list writable here.
  bool known_number_item(LocalId list, LocalId index) const;
  // When `local` is written.
  void forget_number_items(LocalId local);
  // The address of item `index` of the items from `begin`.
  x86::Mem item_address(const x86::Gp& begin, const x86::Gp& index);
  // The index times the item size over 8, the largest scale of an address.
  x86::Gp scale_index(const x86::Gp& index);
  // A number operand cut to an integer index. In a loop block, a double
  // local's index is computed once and kept until the local is written: it
  // is computed before any branch of its statement, so every later
  // statement of the block finds it.
  x86::Gp number_index(const MirOperand& at);
  // When `local` is written: its kept index and what is known of items.
  void forget_index(LocalId local);
  // The local a list read or change names, when views apply to it.
  std::optional<LocalId> viewed_local(const MirOperand& base) const;
  // `bind xs = list_set(xs, i, v)`: the new list word.
  Val list_set_own(const BuiltinMatch& builtin, const std::string& name,
                   const std::vector<MirOperand>& operands);
  x86::Gp store_arguments(const std::vector<x86::Gp>& args);
  // The same for the operands' words, each stored as soon as it is made.
  x86::Gp stream_arguments(const std::vector<MirOperand>& args);
  // Stores the operand's word at base + 8 * index; its temporaries are free
  // again after.
  void store_operand_word(const x86::Gp& base, std::size_t index, const MirOperand& operand);
  // A call of many arguments in frame mode: no more than a few argument
  // words are held in registers at once.
  Val call_streaming(const std::string& name, const std::vector<MirOperand>& args);
  Val call_with_many_arguments(const std::string& name, const std::vector<MirOperand>& args,
                               DataId data);
  Val translate_asm(const mir::Asm& statement);
  // list_literals.cpp
  Val translate_list(const MirStatement& statement);
  // In frame mode: the words of a long literal's variable items into its
  // data at `at`, from its table.
  void copy_frame_items(const MirStatement& statement, const x86::Gp& at);
  // Arguments are registers or immediates (asmjit::Imm).
  x86::Gp call_runtime(RuntimeFn callee, std::initializer_list<asmjit::Operand> args);
  // The arguments of a call, the values of variables and of temporaries
  // read later copied into fresh registers: a value handed to a call is
  // tied to the register its argument travels in, and the allocator then
  // finds it no home register anywhere else.
  std::vector<x86::Reg> call_arguments(std::span<const x86::Reg> args);
  std::vector<asmjit::Operand> call_arguments(std::span<const asmjit::Operand> args);
  x86::Reg fresh_argument(const x86::Reg& r);
  x86::Xmm call_runtime_f64(RuntimeFn callee, const x86::Xmm& arg);
  FuncRef runtime_import(RuntimeFn callee) const;

  x86::Gp operand_to_word(const MirOperand& operand);
  x86::Gp operand_to_native(const MirOperand& operand);
  // Only for operands known to hold numbers.
  x86::Xmm operand_to_double(const MirOperand& operand);
  x86::Gp word_to_native(const x86::Gp& word);
  x86::Gp to_word(const Val& value);

  bool is_integer(const MirOperand& operand) const;
  bool is_known_number(const MirOperand& operand) const;
  // Known at compile time to be a number whose word is a number word, so
  // a run-time test of the word would always pass.
  bool is_number_word_for_sure(const MirOperand& o) const;
  bool never_number_word(const MirOperand& o) const;
  bool is_truth(const MirOperand& operand) const;
  // A temporary written once, earlier in the current block, and read once.
  bool dead_after_read(LocalId local) const;

  // binary_ops.cpp
  // `into`: a double local the result may be computed into directly.
  Val translate_binary(const mir::Binary& binary, std::optional<LocalId> fuse_into,
                       std::optional<LocalId> into);
  Val integer_binary(const mir::Binary& binary);
  Val number_binary(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs,
                    std::optional<LocalId> into);
  void arith_in_place(BinOpKind op, const x86::Xmm& dst, const asmjit::Operand& b);
  void arith_into(BinOpKind op, const x86::Xmm& dst, const x86::Xmm& a, const asmjit::Operand& b);
  x86::Xmm leaf_arith(BinOpKind op, const x86::Xmm& a, const MirOperand& rhs,
                      const asmjit::Operand& b);
  asmjit::Operand double_operand(const MirOperand& operand);
  Val checked_binary(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs,
                     std::optional<LocalId> into);
  // Arithmetic on words, compact: a call of the module's stub of the operator.
  Val stub_arithmetic(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs);
  // The runtime function of the operator on both words.
  x86::Xmm checked_call(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs);
  x86::Reg word_register(const MirOperand& o);
  x86::Gp direct_call(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs);
  FlagTest checked_compare(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs,
                           asmjit::Label slow);
  void branch_on_checked_compare(const PendingCompare& p, asmjit::Label then_target,
                                 asmjit::Label else_target);
  Val logic_binary(const mir::Binary& binary);
  // Marks the additions that may append to their left operand's text in place.
  void plan_text_appends();
  // Whether the current statement, `lhs op ...`, calls the runtime function
  // that appends to the left text in place.
  bool appends_in_place(BinOpKind op, const MirOperand& lhs) const;
  FlagTest compare_doubles(BinOpKind op, const x86::Xmm& a, const x86::Xmm& b);
  FlagTest compare_integers(BinOpKind op, const x86::Gp& a, const x86::Gp& b);
  FlagTest emit_compare(const PendingCompare& pending);
  x86::Xmm arith_doubles(BinOpKind op, const x86::Xmm& a, const x86::Xmm& b);

  FunctionBuilder& b_;
  x86::Compiler& cc_;
  const MirFunction& f_;
  const TranslationContext& ctx_;
  const LocalSet* numbers_ = nullptr;
  const LocalSet* bools_ = nullptr;
  const LocalSet* integers_ = nullptr;

  std::vector<Repr> repr_;
  std::vector<x86::Gp> gp_;
  std::vector<x86::Xmm> xmm_;
  std::vector<std::uint32_t> uses_;
  std::vector<std::uint8_t> text_constant_;     // temporaries holding a text or truth constant
  std::vector<std::uint8_t> number_constant_;   // locals only ever holding a number word constant
  std::vector<std::uint32_t> defs_;             // statements writing each local
  std::vector<std::uint8_t> appends_;  // by destination: an addition that may append in place
  std::vector<std::uint8_t> defined_in_block_;  // written earlier in the current block
  // Temporaries written once and read at most once, later in the same block,
  // get no variable: their value is handed from the write to the read.
  std::vector<std::uint8_t> forwarded_;
  std::vector<std::optional<Val>> values_;
  std::unordered_set<std::uint32_t> variable_ids_;  // registers of the variables
  std::unordered_set<std::uint32_t> held_ids_;      // registers that held a temporary's value
  std::vector<asmjit::Label> blocks_;
  std::vector<std::uint8_t> in_loop_;  // by block: on a cycle of the control flow
  asmjit::Label next_block_;           // bound right after the current terminator
  std::optional<PendingCompare> pending_;
  std::unordered_map<LocalId, ListView> list_views_;
  // Views tested earlier in the block, on the path that the code out of
  // line leaves: views it forgets fail their bound tests until the block
  // is entered again.
  std::unordered_set<LocalId> looked_;
  std::unordered_set<LocalId> writable_known_;  // set `writable` earlier in the block, the same way
  // By list local, the index locals whose items a read or a change in place
  // earlier in the block found to be numbers. Until the list or the index
  // is written, a later change of the same item finds it a number whenever
  // the view's writable count admits it: every path on which it may not be
  // (the read's slow path, calls that may change lists) clears that count,
  // and only the test of the same item sets it again. A change of another
  // item of the list may set it too: it leaves only its own item known.
  std::unordered_map<LocalId, std::vector<LocalId>> number_items_;
  // Locals written earlier in the block with the square root of another
  // local (by the local they hold the root of), both unwritten since: a
  // number word whenever that local is.
  std::unordered_map<LocalId, LocalId> roots_;
  std::optional<LocalId> root_of_;  // set by the statement being translated
  std::unordered_map<LocalId, x86::Gp> number_indexes_;
  std::unordered_map<std::uint32_t, x86::Gp> scaled_indexes_;  // by register of a kept index
  bool keep_indexes_ = false;
  // Straight code of a function in frame mode, run once or a few times per
  // call: operators on words are calls of their runtime functions, with no
  // code inline for numbers, which would cost more to compile than it saves.
  bool compact_ = false;
  // Whether the function's straight code is compact (compact_ by block).
  bool compact_straight_code_ = false;
  bool views_span_blocks_ = false;
  // By block, then by statement (and one past the last, for the
  // terminator): bits, in `view_bits_`, of the views read on some path from
  // there before their local is written. Empty: every view is needed.
  std::vector<std::vector<std::uint64_t>> views_needed_;
  // By block and statement: the list local read there for the last time,
  // 0 for none (plan_list_drops).
  std::vector<std::vector<LocalId>> drops_;
  std::unordered_map<LocalId, unsigned> view_bits_;
  std::size_t block_index_ = 0;
  std::size_t view_position_ = 0;  // where in views_needed_[block_index_] the code is
  // In a fast copy, the statement where the current group starts: a failed
  // test leaves for the generic copy there, which reads the views needed
  // from that statement on.
  std::size_t view_group_start_ = 0;
  // No views at all: the function has no loop, so every view would be
  // cleared by two stores at each call that may change lists, far more
  // often than it saves a look at a list's cell.
  bool views_off_ = false;
  // `bind xs = list_set(xs, ...)` leaves the word of xs as it was: the copy
  // that follows keeps its view.
  std::optional<LocalId> keep_view_;
  // The statement wrote its list's local itself: the copy after it is done.
  bool own_update_done_ = false;
  // The statement read items of items: this many item reads after it are done.
  std::size_t indexes_done_ = 0;
  std::size_t keep_view_until_ = 0;
  std::size_t statement_index_ = 0;
  // The statement being translated: its destination and the statement after it.
  LocalId current_dest_ = 0;
  const MirStatement* next_statement_ = nullptr;
  bool fusion_enabled_ = false;
  asmjit::BaseNode* cold_tail_ = nullptr;  // the last node of the code out of line
  bool in_cold_ = false;                   // emitting code out of line
  asmjit::BaseNode* entry_end_ = nullptr;  // the end of the code on entry
  x86::Xmm tag_limit_;
  bool fast_ = false;            // emitting a fast copy
  asmjit::Label bail_;           // its current group's start in the generic copy
  bool group_dirty_ = false;     // the group did something a re-run would repeat
  bool rejoined_ = false;        // the statement emitted a path that rejoins
  bool pure_call_ = false;       // the statement is a call that only computes
  bool call_statement_ = false;  // the statement is a call
  // Tests emitted that go to the caller's slow path: a fast copy leaves out
  // a slow path that no test goes to.
  std::size_t slow_jumps_ = 0;
  std::size_t bails_ = 0;  // tests of the fast copy that leave for the generic copy
  bool needs_slow_path(std::size_t jumps_before) const {
    return !fast_ || slow_jumps_ != jumps_before;
  }
  // Locals and temporaries that hold a number word on the fast copy's path.
  std::unordered_set<LocalId> fast_numbers_;
  // The frame of a function in frame mode: the word of local x at 8 * x.
  std::optional<x86::Mem> locals_frame_;
  bool wants_frame_ = false;
  // In frame mode, by local: kept in a variable instead of the frame.
  std::vector<std::uint8_t> register_home_;
  // In register mode: the words its loops made functions read and write.
  std::optional<x86::Mem> loops_frame_;
  // One argument area for every generic builtin call of the function.
  std::optional<x86::Mem> arg_area_;
  std::uint32_t arg_area_words_ = 0;
};

}  // namespace kest::jit
