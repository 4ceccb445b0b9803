// Two-operand operators: native integer instructions when both operands are
// integers, inline double arithmetic when both are known numbers, otherwise
// a run-time test of both words with the generic runtime function as the
// fallback. `and` and `or` branch on the truth of their operands.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

// The generic runtime function of an operator, for words that are not both numbers.
RuntimeFn runtime_function(BinOpKind op) {
  switch (op) {
    case BinOpKind::Add:
      return RuntimeFn::Add;
    case BinOpKind::Sub:
      return RuntimeFn::Sub;
    case BinOpKind::Mul:
      return RuntimeFn::Mul;
    case BinOpKind::Div:
      return RuntimeFn::Div;
    case BinOpKind::Rem:
      return RuntimeFn::Rem;
    case BinOpKind::Eq:
      return RuntimeFn::Eq;
    case BinOpKind::Ne:
      return RuntimeFn::Ne;
    case BinOpKind::Lt:
      return RuntimeFn::Lt;
    case BinOpKind::Le:
      return RuntimeFn::Le;
    case BinOpKind::Gt:
      return RuntimeFn::Gt;
    case BinOpKind::Ge:
      return RuntimeFn::Ge;
    case BinOpKind::And:
      return RuntimeFn::And;
    case BinOpKind::Or:
      return RuntimeFn::Or;
  }
  return RuntimeFn::Add;
}

bool is_arithmetic(BinOpKind op) { return op <= BinOpKind::Rem; }

// The reciprocal of a constant power of two whose reciprocal is a normal
// number: dividing by the constant and multiplying by it round the same
// real number, so they give the same double.
std::optional<double> exact_reciprocal(const MirOperand& o) {
  double c = 0;
  if (const auto* n = o.get_if<mir::Number>())
    c = n->value;
  else if (const auto* i = o.get_if<mir::Int>())
    c = static_cast<double>(i->value);
  else
    return std::nullopt;
  int exponent = 0;
  const double mantissa = std::frexp(c, &exponent);
  if (mantissa != 0.5 && mantissa != -0.5) return std::nullopt;
  const double r = 1.0 / c;
  if (!std::isnormal(r)) return std::nullopt;
  return r;
}
bool is_comparison(BinOpKind op) { return op >= BinOpKind::Eq && op <= BinOpKind::Ge; }

bool same_local(const MirOperand& a, const MirOperand& b) {
  const auto* x = a.get_if<mir::Local>();
  const auto* y = b.get_if<mir::Local>();
  return x != nullptr && y != nullptr && x->id == y->id;
}

}  // namespace

// An addition may append to the text of its left operand in place when no
// other word names that cell at the time: the operand is a temporary that
// only this addition reads and that an earlier addition or call of the block
// made (a new cell, one that the chain below hands on, or one that is marked
// shared when another word names it), or it is a local that the block sets to
// the end of a chain of such additions without reading it in between, as in
// `bind s = s + a + b`. The runtime function still checks the cell (shared,
// pinned) and makes a new text otherwise.
void Translator::plan_text_appends() {
  const std::size_t n = repr_.size();
  appends_.assign(n, 0);
  auto temporary = [&](LocalId x) { return x > f_.arity && defs_[x] == 1 && uses_[x] == 1; };
  auto may_hold_text = [&](LocalId x) { return repr_[x] == Repr::Word || repr_[x] == Repr::Bits; };
  auto addition = [](const MirStatement& s) -> const mir::Binary* {
    const auto* bin = s.get_if<mir::Binary>();
    return bin != nullptr && bin->op == BinOpKind::Add && !same_local(bin->lhs, bin->rhs) ? bin
                                                                                          : nullptr;
  };
  // Whether the chain of additions from statement k on ends by copying its
  // result to `target`, which no statement in between names. Only so far
  // ahead: long blocks would otherwise cost time quadratic in their length.
  constexpr std::size_t kChainReach = 64;
  auto ends_in = [&](const MirBlock& block, std::size_t k, LocalId target) {
    LocalId chain = block.statements[k].dest;
    const std::size_t end = std::min(block.statements.size(), k + 1 + kChainReach);
    for (std::size_t j = k + 1; j < end; ++j) {
      const MirStatement& s = block.statements[j];
      if (const auto* d = s.get_if<mir::Declare>()) {
        if (d->local == target) return false;
        continue;
      }
      bool names_target = s.dest == target, reads_chain = false;
      for_each_operand(s, [&](const MirOperand& o) {
        if (const auto* l = o.get_if<mir::Local>()) {
          names_target = names_target || l->id == target;
          reads_chain = reads_chain || l->id == chain;
        }
      });
      if (!reads_chain) {
        if (names_target) return false;
        continue;
      }
      if (s.is<mir::Copy>()) return s.dest == target;
      const mir::Binary* next = addition(s);
      const auto* left = next != nullptr ? next->lhs.get_if<mir::Local>() : nullptr;
      if (names_target || left == nullptr || left->id != chain || !temporary(s.dest)) return false;
      chain = s.dest;
    }
    return false;
  };
  constexpr std::size_t kNoBlock = SIZE_MAX;
  // By temporary: the block in which an addition or a call made it.
  std::vector<std::size_t> made_in_block(n, kNoBlock);
  for (std::size_t bi = 0; bi < f_.blocks.size(); ++bi) {
    const MirBlock& block = f_.blocks[bi];
    for (std::size_t k = 0; k < block.statements.size(); ++k) {
      const MirStatement& s = block.statements[k];
      if (s.is<mir::Declare>() || !temporary(s.dest)) continue;
      if (s.is<mir::Call>()) made_in_block[s.dest] = bi;
      const mir::Binary* bin = addition(s);
      const auto* left = bin != nullptr ? bin->lhs.get_if<mir::Local>() : nullptr;
      if (left == nullptr || !may_hold_text(left->id)) continue;
      made_in_block[s.dest] = bi;
      const bool own_sum = temporary(left->id) && made_in_block[left->id] == bi;
      if (own_sum || (left->id != 0 && ends_in(block, k, left->id))) appends_[s.dest] = 1;
    }
  }
}

Val Translator::translate_binary(const mir::Binary& bin, std::optional<LocalId> fuse_into,
                                 std::optional<LocalId> into) {
  const bool integers = is_integer(bin.lhs) && is_integer(bin.rhs);
  const bool numbers = is_known_number(bin.lhs) && is_known_number(bin.rhs);
  if (fuse_into && is_comparison(bin.op)) {
    // Left to the branch that ends the block.
    pending_ =
        PendingCompare{*fuse_into, bin.op, bin.lhs, bin.rhs, integers, !integers && !numbers};
    return Val::word(x86::Gp());
  }
  if (integers) {
    const bool rem_by_constant = [&] {
      const auto* c = bin.rhs.get_if<mir::Int>();
      return bin.op == BinOpKind::Rem && c != nullptr && c->value != 0 && c->value != -1;
    }();
    if (bin.op == BinOpKind::Add || bin.op == BinOpKind::Sub || bin.op == BinOpKind::Mul ||
        is_comparison(bin.op) || rem_by_constant) {
      return integer_binary(bin);
    }
  }
  if (bin.op == BinOpKind::And || bin.op == BinOpKind::Or) return logic_binary(bin);
  if (numbers) return number_binary(bin.op, bin.lhs, bin.rhs, into);
  return checked_binary(bin.op, bin.lhs, bin.rhs, into);
}

Val Translator::integer_binary(const mir::Binary& bin) {
  x86::Gp a = operand_to_native(bin.lhs);
  x86::Gp b = operand_to_native(bin.rhs);
  if (is_comparison(bin.op)) return Val::word(word_from_flags(compare_integers(bin.op, a, b)));
  x86::Gp r = b_.new_i64();
  switch (bin.op) {
    case BinOpKind::Add:
      cc_.mov(r, a);
      cc_.add(r, b);
      break;
    case BinOpKind::Sub:
      cc_.mov(r, a);
      cc_.sub(r, b);
      break;
    case BinOpKind::Mul:
      cc_.mov(r, a);
      cc_.imul(r, b);
      break;
    default: {  // remainder by a constant other than 0 and -1
      x86::Gp lo = b_.new_i64();
      cc_.mov(lo, a);
      cc_.cqo(r, lo);
      cc_.idiv(r, lo, b);
      break;
    }
  }
  return Val::native(r);
}

// dst := dst op b, where b is a register or a constant in memory.
void Translator::arith_in_place(BinOpKind op, const x86::Xmm& dst, const asmjit::Operand& b) {
  switch (op) {
    case BinOpKind::Add:
      cc_.emit(x86::Inst::kIdAddsd, dst, b);
      break;
    case BinOpKind::Sub:
      cc_.emit(x86::Inst::kIdSubsd, dst, b);
      break;
    case BinOpKind::Mul:
      cc_.emit(x86::Inst::kIdMulsd, dst, b);
      break;
    case BinOpKind::Div:
      cc_.emit(x86::Inst::kIdDivsd, dst, b);
      break;
    default: {
      // The exact remainder (fmod), as the interpreter computes it: a rounded
      // quotient would be wrong wherever x / y is inexact.
      x86::Xmm y = b_.new_f64();
      if (b.isMem())
        cc_.movsd(y, b.as<x86::Mem>());
      else
        b_.copy_f64(y, b.as<x86::Xmm>());
      const x86::Reg args[] = {dst, y};
      const std::vector<x86::Reg> list = call_arguments(args);
      b_.copy_f64(dst, b_.call(runtime_import(RuntimeFn::F64Rem), list).as<x86::Xmm>());
      break;
    }
  }
}

x86::Xmm Translator::arith_doubles(BinOpKind op, const x86::Xmm& a, const x86::Xmm& b) {
  x86::Xmm r = b_.new_f64();
  arith_into(op, r, a, b);
  return r;
}

// dst := a op b; with three-operand instructions, a is not copied first.
void Translator::arith_into(BinOpKind op, const x86::Xmm& dst, const x86::Xmm& a,
                            const asmjit::Operand& b) {
  if (dst.id() == a.id()) {
    arith_in_place(op, dst, b);
    return;
  }
  if (!b_.target().avx || op == BinOpKind::Rem) {
    b_.copy_f64(dst, a);
    arith_in_place(op, dst, b);
    return;
  }
  asmjit::InstId id = x86::Inst::kIdVaddsd;
  if (op == BinOpKind::Sub)
    id = x86::Inst::kIdVsubsd;
  else if (op == BinOpKind::Mul)
    id = x86::Inst::kIdVmulsd;
  else if (op == BinOpKind::Div)
    id = x86::Inst::kIdVdivsd;
  cc_.emit(id, dst, a, b);
}

// A constant right operand is read from memory; anything else from a register.
asmjit::Operand Translator::double_operand(const MirOperand& o) {
  if (const auto* n = o.get_if<mir::Number>()) return b_.fconst_mem(n->value);
  if (const auto* i = o.get_if<mir::Int>()) return b_.fconst_mem(static_cast<double>(i->value));
  return operand_to_double(o);
}

FlagTest Translator::compare_doubles(BinOpKind op, const x86::Xmm& a, const x86::Xmm& b) {
  // ucomisd leaves "above" and "above or equal" false when either side is
  // NaN, so less-than compares the swapped operands.
  switch (op) {
    case BinOpKind::Lt:
      cc_.ucomisd(b, a);
      return {FlagTest::Kind::Plain, x86::CondCode::kA};
    case BinOpKind::Le:
      cc_.ucomisd(b, a);
      return {FlagTest::Kind::Plain, x86::CondCode::kAE};
    case BinOpKind::Gt:
      cc_.ucomisd(a, b);
      return {FlagTest::Kind::Plain, x86::CondCode::kA};
    case BinOpKind::Ge:
      cc_.ucomisd(a, b);
      return {FlagTest::Kind::Plain, x86::CondCode::kAE};
    case BinOpKind::Ne:
      cc_.ucomisd(a, b);
      return {FlagTest::Kind::FloatNe, {}};
    default:
      cc_.ucomisd(a, b);
      return {FlagTest::Kind::FloatEq, {}};
  }
}

FlagTest Translator::compare_integers(BinOpKind op, const x86::Gp& a, const x86::Gp& b) {
  cc_.cmp(a, b);
  x86::CondCode c = x86::CondCode::kE;
  switch (op) {
    case BinOpKind::Ne:
      c = x86::CondCode::kNE;
      break;
    case BinOpKind::Lt:
      c = x86::CondCode::kL;
      break;
    case BinOpKind::Le:
      c = x86::CondCode::kLE;
      break;
    case BinOpKind::Gt:
      c = x86::CondCode::kG;
      break;
    case BinOpKind::Ge:
      c = x86::CondCode::kGE;
      break;
    default:
      break;
  }
  return {FlagTest::Kind::Plain, c};
}

FlagTest Translator::emit_compare(const PendingCompare& p) {
  if (p.integer) {
    x86::Gp a = operand_to_native(p.lhs);
    x86::Gp b = operand_to_native(p.rhs);
    return compare_integers(p.op, a, b);
  }
  x86::Xmm a = operand_to_double(p.lhs);
  x86::Xmm b = operand_to_double(p.rhs);
  return compare_doubles(p.op, a, b);
}

// Both operands are known numbers: no test and no call. Arithmetic goes
// straight into `into` (a double local) when the right operand is not that
// local, or into a temporary whose only read this is.
Val Translator::number_binary(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs,
                              std::optional<LocalId> into) {
  if (op == BinOpKind::Div) {
    if (auto r = exact_reciprocal(rhs)) {
      return number_binary(BinOpKind::Mul, lhs, MirOperand::number(*r), into);
    }
  }
  if (!is_arithmetic(op)) {
    x86::Xmm a = operand_to_double(lhs);
    x86::Xmm b = operand_to_double(rhs);
    return Val::word(word_from_flags(compare_doubles(op, a, b)));
  }
  auto is_local = [](const MirOperand& o, LocalId x) {
    const auto* l = o.get_if<mir::Local>();
    return l != nullptr && l->id == x;
  };
  std::optional<LocalId> target;
  if (into && repr_[*into] == Repr::Double && !forwarded_[*into] &&
      (!is_local(rhs, *into) || is_local(lhs, *into))) {
    target = into;
  }
  if (target) {
    const x86::Xmm& dst = xmm_[*target];
    if (lhs.is<mir::Number>() || lhs.is<mir::Int>()) {
      cc_.movsd(dst, x86::Mem(double_operand(lhs).as<x86::Mem>()));
      arith_in_place(op, dst, double_operand(rhs));
    } else {
      arith_into(op, dst, operand_to_double(lhs), double_operand(rhs));
    }
    Val v = Val::dbl(dst);
    v.stored = true;
    return v;
  }
  const auto* l = lhs.get_if<mir::Local>();
  // Not a variable in a fast copy: the group may be re-run and read it again.
  if (l != nullptr && repr_[l->id] == Repr::Double && dead_after_read(l->id) &&
      !is_local(rhs, l->id) && (!fast_ || forwarded_[l->id] != 0)) {
    x86::Xmm dst = local_value(l->id).xmm;
    arith_in_place(op, dst, double_operand(rhs));  // its only read: reuse it
    Val v = Val::dbl(dst);
    v.number = true;
    return v;
  }
  x86::Xmm r = b_.new_f64();
  if (lhs.is<mir::Number>() || lhs.is<mir::Int>()) {
    cc_.movsd(r, x86::Mem(double_operand(lhs).as<x86::Mem>()));
    arith_in_place(op, r, double_operand(rhs));
  } else {
    arith_into(op, r, operand_to_double(lhs), double_operand(rhs));
  }
  Val v = Val::dbl(r);
  v.number = true;
  return v;
}

// Inline when both words are numbers at run time, else the runtime function.
// Both words are tested even when one is known to be a number: a number
// whose word reads as unit (+inf, for one) goes to the runtime function.
// Only a test whose outcome is known at compile time is left out. An
// arithmetic result is the bits of its word in a floating-point register,
// whichever way it was made.
Val Translator::checked_binary(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs,
                               std::optional<LocalId> into) {
  // A text or truth constant operand: the runtime function is the common
  // path here, called the ordinary way (its stub saves more than it spares).
  if (never_number_word(lhs) || never_number_word(rhs)) {
    rejoined_ = true;
    return Val::word(direct_call(op, lhs, rhs));
  }
  if (compact_ && is_arithmetic(op)) return stub_arithmetic(op, lhs, rhs);
  asmjit::Label call = b_.new_block(), done = b_.new_block();
  const std::size_t jumps = slow_jumps_;
  if (is_arithmetic(op)) {
    // A NaN operand goes to the runtime function, whose arithmetic on
    // doubles gives the same bits. `x * x` tests x once.
    // A number constant is read from memory where it is used.
    auto constant = [&](const MirOperand& o) {
      return (o.is<mir::Int>() || o.is<mir::Number>()) && is_number_word_for_sure(o);
    };
    // The result goes straight into `into`, a local held as bits, unless
    // the right operand reads it; or into the left operand's register when
    // this is its only read. Either is written only once both tests have
    // passed, and the runtime function reads the operands before it is.
    auto is_local = [](const MirOperand& o, LocalId x) {
      const auto* l = o.get_if<mir::Local>();
      return l != nullptr && l->id == x;
    };
    const bool direct = into && repr_[*into] == Repr::Bits && !forwarded_[*into] &&
                        (!is_local(rhs, *into) || is_local(lhs, *into));
    const auto* left = lhs.get_if<mir::Local>();
    const bool reuse_left = !direct && left != nullptr && forwarded_[left->id] &&
                            dead_after_read(left->id) && !same_local(lhs, rhs) && !constant(lhs);
    x86::Xmm r = direct ? xmm_[*into] : x86::Xmm();
    std::optional<x86::Xmm> fa;
    if (constant(lhs)) {
      if (!direct) r = b_.new_f64();
      cc_.movsd(r, double_operand(lhs).as<x86::Mem>());
    } else {
      fa = tested_bits(lhs, call, true);
      if (reuse_left)
        r = *fa;
      else if (!direct)
        r = b_.new_f64();
    }
    const auto reciprocal = op == BinOpKind::Div ? exact_reciprocal(rhs) : std::nullopt;
    BinOpKind done_op = reciprocal ? BinOpKind::Mul : op;
    asmjit::Operand b;
    if (reciprocal && constant(rhs)) {
      b = b_.fconst_mem(*reciprocal);
    } else if (constant(rhs)) {
      b = double_operand(rhs);
    } else {
      // `x * sqrt(x)`: x has passed its test, so its root needs none.
      const auto* right = rhs.get_if<mir::Local>();
      const bool root_of_left = fa && right != nullptr && left != nullptr &&
                                roots_.count(right->id) != 0 && roots_.at(right->id) == left->id;
      x86::Xmm fb = fa && same_local(lhs, rhs) ? *fa
                    : root_of_left             ? operand_to_double(rhs)
                                               : tested_bits(rhs, call, true);
      if (reciprocal)
        b = b_.fconst_mem(*reciprocal);
      else
        b = fb;
    }
    // Both tests have passed: the result is written now.
    if (fa)
      arith_into(done_op, r, *fa, b);
    else
      arith_in_place(done_op, r, b);
    const bool slow_path = needs_slow_path(jumps);
    if (slow_path) {
      cold([&] {
        b_.switch_to(call);
        b_.copy_f64(r, checked_call(op, lhs, rhs));
        cc_.jmp(done);
      });
    }
    b_.switch_to(done);
    Val v = Val::bits(r);
    v.stored = direct;
    v.number = !slow_path;
    return v;
  }
  x86::Gp r = b_.new_i64();
  cc_.mov(r, word_from_flags(checked_compare(op, lhs, rhs, call)));
  if (needs_slow_path(jumps)) {
    cold([&] {
      b_.switch_to(call);
      cc_.mov(r, b_.f64_to_bits(checked_call(op, lhs, rhs)));
      cc_.jmp(done);
    });
  }
  b_.switch_to(done);
  return Val::word(r);
}

// Compares both words as doubles when both are numbers; else goes to `slow`.
FlagTest Translator::checked_compare(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs,
                                     asmjit::Label slow) {
  // A NaN operand goes to the runtime function, which finds it unordered too.
  x86::Xmm fa = tested_bits(lhs, slow, true);
  // Greater, equal and unequal read a number constant on the right from
  // memory; the flags are read as for two registers.
  const bool memory_rhs =
      (op == BinOpKind::Gt || op == BinOpKind::Ge || op == BinOpKind::Eq || op == BinOpKind::Ne) &&
      (rhs.is<mir::Int>() || rhs.is<mir::Number>()) && is_number_word_for_sure(rhs);
  if (memory_rhs) {
    cc_.ucomisd(fa, double_operand(rhs).as<x86::Mem>());
    switch (op) {
      case BinOpKind::Gt:
        return {FlagTest::Kind::Plain, x86::CondCode::kA};
      case BinOpKind::Ge:
        return {FlagTest::Kind::Plain, x86::CondCode::kAE};
      case BinOpKind::Ne:
        return {FlagTest::Kind::FloatNe, {}};
      default:
        return {FlagTest::Kind::FloatEq, {}};
    }
  }
  x86::Xmm fb = same_local(lhs, rhs) ? fa : tested_bits(rhs, slow, true);
  return compare_doubles(op, fa, fb);
}

// A comparison of words that only decides a branch: the true or the false
// word is made on neither path.
void Translator::branch_on_checked_compare(const PendingCompare& p, asmjit::Label then_target,
                                           asmjit::Label else_target) {
  if (never_number_word(p.lhs) || never_number_word(p.rhs)) {
    branch_on_true_word(direct_call(p.op, p.lhs, p.rhs), then_target, else_target);
    return;
  }
  asmjit::Label call = b_.new_block();
  const std::size_t jumps = slow_jumps_;
  FlagTest test = checked_compare(p.op, p.lhs, p.rhs, call);
  if (needs_slow_path(jumps)) {
    cold([&] {
      b_.switch_to(call);
      cc_.cmp(b_.f64_to_bits(checked_call(p.op, p.lhs, p.rhs)), word_const(kTrueWord));
      cc_.je(then_target);
      cc_.jmp(else_target);
    });
  }
  branch(test, then_target, else_target);
}

bool Translator::appends_in_place(BinOpKind op, const MirOperand& lhs) const {
  return op == BinOpKind::Add && (appends_[current_dest_] != 0 || updates_own_local(lhs, true));
}

// The runtime function of the operator on both words, through a stub that
// keeps the caller's registers: the bits of its word.
x86::Xmm Translator::checked_call(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs) {
  const RuntimeFn fn = appends_in_place(op, lhs) ? RuntimeFn::TextAppendInPlace
                                                : runtime_function(op);
  forget_list_views();
  const x86::Reg words[] = {word_register(lhs), word_register(rhs)};
  const std::vector<x86::Reg> args = call_arguments(words);
  return b_.call_keeping_registers(runtime_import(fn), args[0], args[1]);
}

// The runtime function of the operator on both words, called directly.
x86::Gp Translator::direct_call(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs) {
  const RuntimeFn fn = appends_in_place(op, lhs) ? RuntimeFn::TextAppendInPlace
                                                : runtime_function(op);
  x86::Gp a = operand_to_word(lhs);
  x86::Gp b = operand_to_word(rhs);
  return call_runtime(fn, {a, b});
}

// The same computation through the module's stub of the operator.
Val Translator::stub_arithmetic(BinOpKind op, const MirOperand& lhs, const MirOperand& rhs) {
  using NumberOp = FunctionBuilder::NumberOp;
  const NumberOp stub_op = op == BinOpKind::Add   ? NumberOp::Add
                           : op == BinOpKind::Sub ? NumberOp::Sub
                           : op == BinOpKind::Mul ? NumberOp::Mul
                           : op == BinOpKind::Div ? NumberOp::Div
                                                  : NumberOp::Rem;
  forget_list_views();
  auto bits = [&](const MirOperand& o) {
    const x86::Reg r = word_register(o);
    return r.isXmm() ? r.as<x86::Xmm>() : b_.bits_to_f64(r.as<x86::Gp>());
  };
  const x86::Xmm a = bits(lhs);
  const x86::Xmm b = same_local(lhs, rhs) ? a : bits(rhs);
  rejoined_ = true;
  return Val::bits(b_.call_number_stub(stub_op, runtime_import(runtime_function(op)), a, b,
                                       runtime_import(RuntimeFn::F64Rem)));
}

// A local held as bits stays in its xmm register; anything else is a word.
x86::Reg Translator::word_register(const MirOperand& o) {
  if (const auto* l = o.get_if<mir::Local>()) {
    Val v = local_value(l->id);
    if (v.repr == Repr::Bits || v.repr == Repr::Double) return v.xmm;
  }
  return operand_to_word(o);
}

// The result is always the true or the false word; both operands were
// computed before, only the truth test of the right one is skipped.
Val Translator::logic_binary(const mir::Binary& bin) {
  x86::Gp a = operand_to_word(bin.lhs);
  x86::Gp b = operand_to_word(bin.rhs);
  x86::Gp r = b_.new_i64();
  asmjit::Label right = b_.new_block(), yes = b_.new_block(), no = b_.new_block(),
                done = b_.new_block();
  // The left operand decides alone when it is false for `and`, true for `or`.
  asmjit::Label when_true = bin.op == BinOpKind::And ? right : yes;
  asmjit::Label when_false = bin.op == BinOpKind::And ? no : right;
  asmjit::Label saved_next = next_block_;
  next_block_ = asmjit::Label();  // no fall-through inside the diamond
  if (is_truth(bin.lhs))
    branch_on_true_word(a, when_true, when_false);
  else
    branch_on_truth(a, when_true, when_false);
  b_.switch_to(right);
  if (is_truth(bin.rhs))
    branch_on_true_word(b, yes, no);
  else
    branch_on_truth(b, yes, no);
  b_.switch_to(yes);
  cc_.mov(r, asmjit::Imm(kTrueWord));
  cc_.jmp(done);
  b_.switch_to(no);
  cc_.mov(r, asmjit::Imm(kFalseWord));
  b_.switch_to(done);
  next_block_ = saved_next;
  return Val::word(r);
}

// A new register with `a op b`; `b` is the right operand as given.
x86::Xmm Translator::leaf_arith(BinOpKind op, const x86::Xmm& a, const MirOperand& rhs,
                                const asmjit::Operand& b) {
  x86::Xmm r = b_.new_f64();
  if (auto reciprocal = op == BinOpKind::Div ? exact_reciprocal(rhs) : std::nullopt)
    arith_into(BinOpKind::Mul, r, a, b_.fconst_mem(*reciprocal));
  else
    arith_into(op, r, a, b);
  return r;
}

}  // namespace kest::jit
