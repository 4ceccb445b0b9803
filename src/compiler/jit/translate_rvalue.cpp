// Statements, operands and calls. Calls by name are resolved here, when
// compiling: a compiled function of the program is called directly, a name
// that the builtin table marks direct becomes a runtime function, any other
// builtin that no name of the program hides is called by its id through the
// builtin bridge, and every other name goes through the generic builtin call
// to the interpreter's call dispatcher.
#include <algorithm>
#include <bit>

#include "compiler/jit/builtin_table.hpp"
#include "compiler/jit/pieces.hpp"
#include "compiler/jit/translator.hpp"
#include "host/utf8.hpp"
#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_inline.hpp"
#include "runtime/symbol.hpp"

namespace kest::jit {
namespace {

constexpr std::string_view kKernelPrefix = "kest_kernel_";
constexpr std::uint64_t kPointerBits = 0x0000'FFFF'FFFF'FFFFULL;
// The top byte and the list tag of a list word.
constexpr std::uint64_t kListTagBits = (std::uint64_t{0x7F} << 56) | (std::uint64_t{4} << 48);

bool is_special_intrinsic(std::string_view name) {
  return name == "kest_kernel_panic" || name == "kest_kernel_vga_write_str";
}

std::uint64_t number_bits(double d) { return std::bit_cast<std::uint64_t>(d); }

std::optional<RuntimeFn> math_runtime(DirectBuiltin builtin) {
  switch (builtin) {
    case DirectBuiltin::Sin:
      return RuntimeFn::Sin;
    case DirectBuiltin::Cos:
      return RuntimeFn::Cos;
    case DirectBuiltin::Abs:
      return RuntimeFn::Abs;
    case DirectBuiltin::Sqrt:
      return RuntimeFn::Sqrt;
    case DirectBuiltin::Ceil:
      return RuntimeFn::Ceil;
    case DirectBuiltin::Floor:
      return RuntimeFn::Floor;
    case DirectBuiltin::Round:
      return RuntimeFn::Round;
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Operands

x86::Gp Translator::operand_to_word(const MirOperand& o) {
  if (const auto* i = o.get_if<mir::Int>())
    return b_.iconst(number_bits(static_cast<double>(i->value)));
  if (const auto* n = o.get_if<mir::Number>()) return b_.iconst(number_bits(n->value));
  if (const auto* s = o.get_if<mir::Str>()) {
    // Text constants are pinned words made at compile time; a text that the
    // data scan never met (an operand of Index) is the number 0.0.
    auto it = ctx_.compiler.text_words.find(s->text);
    return b_.iconst(it == ctx_.compiler.text_words.end() ? 0 : it->second);
  }
  if (const auto* bl = o.get_if<mir::Bool>()) return b_.iconst(bl->value ? kTrueWord : kFalseWord);
  if (const auto* l = o.get_if<mir::Local>()) return to_word(local_value(l->id));
  return b_.iconst(kUnitWord);  // Func, Unit
}

x86::Gp Translator::operand_to_native(const MirOperand& o) {
  if (const auto* i = o.get_if<mir::Int>()) return b_.iconst(static_cast<std::uint64_t>(i->value));
  if (const auto* s = o.get_if<mir::Str>()) {
    auto it = ctx_.compiler.text_data.find(s->text);
    if (it == ctx_.compiler.text_data.end()) return b_.iconst(0);
    return b_.iconst(ctx_.compiler.module.data_address(it->second));
  }
  if (const auto* l = o.get_if<mir::Local>()) {
    Val v = local_value(l->id);
    if (v.repr == Repr::Native) return v.gp;
    if (v.repr == Repr::Double) return b_.f64_to_i64_saturating(v.xmm);
  }
  return word_to_native(operand_to_word(o));
}

x86::Xmm Translator::operand_to_double(const MirOperand& o) {
  if (const auto* i = o.get_if<mir::Int>()) return b_.fconst(static_cast<double>(i->value));
  if (const auto* n = o.get_if<mir::Number>()) return b_.fconst(n->value);
  if (const auto* l = o.get_if<mir::Local>()) return convert(local_value(l->id), Repr::Double).xmm;
  return b_.bits_to_f64(operand_to_word(o));
}

// A number word gives its double truncated (saturating); a tagged word the
// 48 bits of its pointer.
x86::Gp Translator::word_to_native(const x86::Gp& w) {
  x86::Gp r = b_.new_i64();
  asmjit::Label tagged = b_.new_block(), done = b_.new_block();
  jump_unless_number(w, tagged);
  cc_.mov(r, b_.f64_to_i64_saturating(b_.bits_to_f64(w)));
  cc_.jmp(done);
  b_.switch_to(tagged);
  cc_.mov(r, w);
  x86::Gp mask = b_.iconst(kPointerBits);
  cc_.and_(r, mask);
  b_.switch_to(done);
  return r;
}

x86::Gp Translator::to_word(const Val& v) {
  switch (v.repr) {
    case Repr::Word:
      return v.gp;
    case Repr::Double:
    case Repr::Bits:
      return b_.f64_to_bits(v.xmm);
    case Repr::Native:
      return b_.f64_to_bits(b_.i64_to_f64(v.gp));
  }
  return v.gp;
}

// ---------------------------------------------------------------------------
// Statements

Val Translator::translate_rvalue(const MirStatement& s, std::optional<LocalId> fuse_into,
                                 std::optional<LocalId> into) {
  if (const auto* k = s.get_if<mir::Copy>()) return translate_copy(*k, s.dest);
  if (const auto* k = s.get_if<mir::Binary>()) return translate_binary(*k, fuse_into, into);
  if (const auto* k = s.get_if<mir::Unary>()) return translate_unary(*k);
  if (const auto* k = s.get_if<mir::Call>()) return translate_call(*k);
  if (s.is<mir::List>()) return translate_list(s);
  if (const auto* k = s.get_if<mir::Index>()) {
    if (std::optional<Val> v = index_path(s)) return *v;
    x86::Gp base = operand_to_word(k->base);
    // The word of a number index is made only where a call needs it.
    x86::Gp index = is_known_number(k->index) ? x86::Gp() : operand_to_word(k->index);
    // A temporary's item stays as bits for the arithmetic that reads it.
    const bool bits = s.dest < forwarded_.size() && forwarded_[s.dest] != 0;
    return list_get(base, &k->index, index, viewed_local(k->base), bits);
  }
  if (const auto* k = s.get_if<mir::Asm>()) return translate_asm(*k);
  return Val::word(b_.iconst(kUnitWord));
}

// The read of an item of an item (of an item) of a list, when each list
// read on the way is a temporary that only the next read reads: one
// runtime call, which makes no cell for those lists. The statements it
// covers are done (`indexes_done_`); the last one's local holds the item.
std::optional<Val> Translator::index_path(const MirStatement& s) {
  if (frame_mode() || next_statement_ == nullptr) return std::nullopt;
  const auto& statements = f_.blocks[block_index_].statements;
  // The statement after `at` when it reads an item of `at`'s result alone.
  auto reads_item_of = [&](std::size_t at) -> const MirStatement* {
    const LocalId held = statements[at].dest;
    if (at + 1 >= statements.size() || held >= forwarded_.size() || forwarded_[held] == 0 ||
        uses_[held] != 1)
      return nullptr;
    const MirStatement& next = statements[at + 1];
    const auto* index = next.get_if<mir::Index>();
    const auto* base = index != nullptr ? index->base.get_if<mir::Local>() : nullptr;
    return base != nullptr && base->id == held && next.dest != held ? &next : nullptr;
  };
  const MirStatement* second = reads_item_of(statement_index_);
  if (second == nullptr) return std::nullopt;
  const MirStatement* third = reads_item_of(statement_index_ + 1);
  const auto& first = *s.get_if<mir::Index>();
  x86::Gp list = operand_to_word(first.base);
  x86::Gp i = operand_to_word(first.index);
  x86::Gp j = operand_to_word(second->get_if<mir::Index>()->index);
  x86::Gp k = third != nullptr ? operand_to_word(third->get_if<mir::Index>()->index)
                               : b_.iconst(kUnitWord);
  x86::Gp r = b_.new_i64();
  cc_.mov(r, call_runtime(RuntimeFn::ListGetPath, {list, i, j, k, asmjit::Imm(third ? 3 : 2)}));
  const LocalId dest = third != nullptr ? third->dest : second->dest;
  store(dest, Val::word(r));
  indexes_done_ = third != nullptr ? 2 : 1;
  Val v = Val::word(r);
  v.stored = true;
  return v;
}

Val Translator::translate_copy(const mir::Copy& copy, LocalId dest) {
  const MirOperand& v = copy.value;
  if (is_integer(v)) return Val::native(operand_to_native(v));
  const auto* l = v.get_if<mir::Local>();
  if (l != nullptr && repr_[l->id] == Repr::Double) return local_value(l->id);
  if (dest < repr_.size() && repr_[dest] == Repr::Double && is_known_number(v)) {
    return Val::dbl(operand_to_double(v));
  }
  const bool shares = l != nullptr && l->id != dest && copy_shares(v);
  if (l != nullptr && repr_[l->id] == Repr::Bits && !shares) return local_value(l->id);
  if (dest < repr_.size() && repr_[dest] == Repr::Bits && is_number_word_for_sure(v)) {
    return Val::bits(operand_to_double(v));
  }
  x86::Gp word = operand_to_word(v);
  if (shares) share_if_cell(word);
  return Val::word(word);
}

bool Translator::copy_shares(const MirOperand& o) const {
  const auto* l = o.get_if<mir::Local>();
  if (l == nullptr || (repr_[l->id] != Repr::Word && repr_[l->id] != Repr::Bits) ||
      is_known_number(o) || is_truth(o))
    return false;
  // A temporary read only here hands its word over.
  return !dead_after_read(l->id);
}

void Translator::share_if_cell(const x86::Gp& word) {
  asmjit::Label skip = b_.new_block();
  x86::Gp t = b_.new_i64();
  cc_.mov(t, word);
  cc_.shr(t, 48);
  cc_.sub(t, 0x7F00 | 3);  // the top byte and the text tag; the list tag follows
  cc_.cmp(t, 1);
  cc_.ja(skip);
  call_runtime(RuntimeFn::Share, {word});
  b_.switch_to(skip);
}

bool Translator::updates_own_local(const MirOperand& first, bool appends) const {
  // In frame mode the list's local has no register to update in place.
  if (frame_mode() || next_statement_ == nullptr) return false;
  const auto* target = first.get_if<mir::Local>();
  const auto* copy = next_statement_->get_if<mir::Copy>();
  if (target == nullptr || copy == nullptr || target->id == current_dest_) return false;
  const auto* from = copy->value.get_if<mir::Local>();
  return from != nullptr && from->id == current_dest_ && current_dest_ != 0 &&
         uses_[current_dest_] == 1 && next_statement_->dest == target->id &&
         (repr_[target->id] == Repr::Word || (appends && repr_[target->id] == Repr::Bits));
}

Val Translator::translate_unary(const mir::Unary& u) {
  if (u.op == UnaryOpKind::Neg) {
    if (is_integer(u.value)) {
      x86::Gp r = b_.new_i64();
      cc_.mov(r, operand_to_native(u.value));
      cc_.neg(r);
      return Val::native(r);
    }
    if (is_known_number(u.value)) {
      x86::Gp bits = b_.f64_to_bits(operand_to_double(u.value));
      cc_.btc(bits, 63);
      return Val::dbl(b_.bits_to_f64(bits));
    }
    x86::Gp w = operand_to_word(u.value);
    x86::Gp r = b_.new_i64();
    asmjit::Label other = b_.new_block(), done = b_.new_block();
    jump_unless_number(w, other);
    cc_.mov(r, w);
    cc_.btc(r, 63);  // flips the sign of the double
    cc_.jmp(done);
    b_.switch_to(other);
    cc_.mov(r, call_runtime(RuntimeFn::Neg, {w, w}));
    b_.switch_to(done);
    return Val::word(r);
  }
  if (u.op == UnaryOpKind::Not) {
    x86::Gp w = operand_to_word(u.value);
    if (compact_) return Val::word(call_runtime(RuntimeFn::Not, {w}));
    x86::Gp r = b_.new_i64();
    asmjit::Label other = b_.new_block(), done = b_.new_block();
    jump_unless_number(w, other);
    x86::Xmm zero = b_.fconst(0.0);
    cc_.ucomisd(b_.bits_to_f64(w), zero);
    cc_.mov(r, word_from_flags(FlagTest{FlagTest::Kind::FloatEq, {}}));
    cc_.jmp(done);
    b_.switch_to(other);
    cc_.mov(r, call_runtime(RuntimeFn::Not, {w}));
    b_.switch_to(done);
    return Val::word(r);
  }
  return Val::word(operand_to_word(u.value));
}

Val Translator::translate_asm(const mir::Asm& a) {
  auto text = ctx_.compiler.text_data.find(a.text);
  auto fn = ctx_.compiler.function_ids.find("kest_kernel_asm_exec");
  if (text == ctx_.compiler.text_data.end() || fn == ctx_.compiler.function_ids.end()) {
    return Val::word(b_.iconst(0));
  }
  std::vector<x86::Reg> args = {b_.iconst(ctx_.compiler.module.data_address(text->second)),
                                b_.iconst(a.text.size())};
  std::size_t arity = ctx_.compiler.module.signature(fn->second).params.size();
  while (args.size() < arity) args.push_back(b_.iconst(kUnitWord));
  forget_list_views();
  x86::Gp r = b_.call(FuncRef{fn->second}, call_arguments(args)).as<x86::Gp>();
  return Val::native(r);
}

// ---------------------------------------------------------------------------
// Calls

FuncRef Translator::runtime_import(RuntimeFn callee) const {
  const auto index = static_cast<std::size_t>(callee);
  if (index >= ctx_.compiler.runtime_imports.size()) {
    codegen_fatal(std::string("runtime fn not found: ") + std::string(runtime_symbol(callee).name));
  }
  return FuncRef{ctx_.compiler.runtime_imports[index]};
}

x86::Gp Translator::call_runtime(RuntimeFn callee, std::initializer_list<asmjit::Operand> args) {
  switch (callee) {
    // Neither lists nor their items change in these.
    case RuntimeFn::Share:
      // The shared word may be a viewed list's.
      for (auto& [local, view] : list_views_) {
        if (view_needed(local)) cc_.mov(view.writable, 0);
      }
      if (!in_cold_) writable_known_.clear();
      break;
    case RuntimeFn::ListGet:
    case RuntimeFn::ListGetPath:
    case RuntimeFn::ListLen:
    case RuntimeFn::StrLen:
    // Frees only a cell that no other word names, whose local is read no more.
    case RuntimeFn::ListDrop:
    case RuntimeFn::NumberOp1:
    case RuntimeFn::NumberOp2:
    case RuntimeFn::NumberOp3:
      break;
    default:
      forget_list_views();
  }
  std::vector<asmjit::Operand> list =
      call_arguments(std::span<const asmjit::Operand>(args.begin(), args.size()));
  return b_.call_operands(runtime_import(callee), list).as<x86::Gp>();
}

x86::Xmm Translator::call_runtime_f64(RuntimeFn callee, const x86::Xmm& arg) {
  const x86::Reg one[] = {arg};
  std::vector<x86::Reg> list = call_arguments(one);
  return b_.call(runtime_import(callee), list).as<x86::Xmm>();
}

std::vector<x86::Reg> Translator::call_arguments(std::span<const x86::Reg> args) {
  std::vector<x86::Reg> out(args.begin(), args.end());
  for (x86::Reg& r : out) r = fresh_argument(r);
  return out;
}

std::vector<asmjit::Operand> Translator::call_arguments(std::span<const asmjit::Operand> args) {
  std::vector<asmjit::Operand> out(args.begin(), args.end());
  for (asmjit::Operand& op : out) {
    if (op.isReg()) op = fresh_argument(op.as<x86::Reg>());
  }
  return out;
}

x86::Reg Translator::fresh_argument(const x86::Reg& r) {
  if (variable_ids_.count(r.id()) == 0 && held_ids_.count(r.id()) == 0) return r;
  if (r.isXmm()) {
    x86::Xmm x = b_.new_f64();
    b_.copy_f64(x, r.as<x86::Xmm>());
    return x;
  }
  x86::Gp g = b_.new_i64();
  cc_.mov(g, r.as<x86::Gp>());
  return g;
}

Val Translator::translate_call(const mir::Call& call) {
  const auto* fn = call.callee.get_if<mir::Func>();
  if (fn != nullptr && !fn->name.empty()) return call_by_name(fn->name, call.args);
  // A call of a value does nothing in compiled code.
  for (const MirOperand& a : call.args) operand_to_word(a);
  return Val::word(b_.iconst(kUnitWord));
}

Val Translator::call_by_name(const std::string& name, const std::vector<MirOperand>& args) {
  if (ctx_.runs != nullptr && ctx_.runs->count(name) != 0) return call_run(name);
  if (auto leaf = ctx_.number_types.number_leaves.find(name);
      !compact_ && leaf != ctx_.number_types.number_leaves.end() &&
      leaf->second.arity == args.size() &&
      ctx_.compiler.function_ids.contains(name) &&
      std::all_of(args.begin(), args.end(),
                  [&](const MirOperand& a) { return is_known_number(a); })) {
    return inline_number_leaf(leaf->second, args);
  }
  const bool kernel = name.starts_with(kKernelPrefix);
  const bool special = kernel && is_special_intrinsic(name);
  if (auto many = ctx_.compiler.argument_data.find(&args);
      many != ctx_.compiler.argument_data.end() && !kernel &&
      !ctx_.compiler.function_ids.contains(name)) {
    return call_with_many_arguments(name, args, many->second);
  }
  if (frame_mode() && !kernel && args.size() > kStreamedArguments)
    return call_streaming(name, args);
  if (!kernel && !args.empty() && !ctx_.compiler.function_ids.contains(name)) {
    const BuiltinMatch* exact = find_builtin_exact(name);
    const DirectBuiltinRow* row =
        exact != nullptr ? find_direct_builtin(*exact, args.size()) : nullptr;
    if (row != nullptr) {
      if (auto runtime = math_runtime(row->builtin)) return math_on_bits(*runtime, args[0]);
    } else if (exact != nullptr && exact->id == BuiltinId::kest_global && args.size() == 1 &&
               args[0].is<mir::Str>() && ctx_.compiler.program_names.count(name) == 0) {
      // A global read by its name, interned now, without the builtin bridge.
      const asmjit::Imm symbol(intern(args[0].get_if<mir::Str>()->text));
      return Val::word(call_runtime(RuntimeFn::GlobalRead, {symbol}));
    } else if (ctx_.compiler.program_names.count(name) == 0 && args.size() == 3 &&
               updates_own_local(args[0])) {
      // `bind xs = list_set(xs, i, v)`, before any word is made.
      const BuiltinMatch* builtin = find_builtin(name);
      if (builtin != nullptr && builtin->id == BuiltinId::list_set &&
          ctx_.compiler.builtin_name_data.count(name) != 0) {
        return list_set_own(*builtin, name, args);
      }
    }
  }
  std::vector<x86::Gp> values;
  values.reserve(args.size());
  for (const MirOperand& a : args) {
    if (!kernel)
      values.push_back(operand_to_word(a));
    else if (special || !a.is<mir::Str>())
      values.push_back(operand_to_native(a));
    else
      values.push_back(word_to_native(operand_to_word(a)));
  }

  if (auto it = ctx_.compiler.function_ids.find(name); it != ctx_.compiler.function_ids.end()) {
    // The callee holds each argument's word as well.
    if (!kernel) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (copy_shares(args[i])) share_if_cell(values[i]);
      }
    }
    std::vector<x86::Reg> call_args(values.begin(), values.end());
    auto arity = ctx_.compiler.function_arities.find(name);
    if (arity != ctx_.compiler.function_arities.end()) {
      while (call_args.size() < arity->second) {
        call_args.push_back(b_.iconst(special ? 0 : kUnitWord));
      }
    }
    forget_list_views();
    x86::Gp r = b_.call(FuncRef{it->second}, call_arguments(call_args)).as<x86::Gp>();
    if (!special) return Val::word(r);
    // A native result becomes its number word; a word stays as it is.
    x86::Gp out = b_.new_i64();
    asmjit::Label is_word = b_.new_block(), done = b_.new_block();
    cc_.mov(out, r);
    jump_unless_number(r, is_word);
    cc_.mov(out, b_.f64_to_bits(b_.i64_to_f64(r)));
    cc_.jmp(done);
    b_.switch_to(is_word);
    b_.switch_to(done);
    return Val::word(out);
  }

  // Only the names marked direct, written exactly so, are direct calls.
  const bool own_update = !args.empty() && updates_own_local(args[0]);
  if (const BuiltinMatch* exact = find_builtin_exact(name)) {
    if (const DirectBuiltinRow* row = find_direct_builtin(*exact, args.size())) {
      return call_direct_builtin(*row, args, values, own_update);
    }
  }
  // A builtin that none of the program's own names hides is resolved now.
  if (!kernel && ctx_.compiler.program_names.count(name) == 0) {
    if (const BuiltinMatch* builtin = find_builtin(name)) {
      return builtin_call_by_id(*builtin, name, values);
    }
  }
  return generic_builtin_call(name, values);
}

// The callee's arithmetic on doubles, as its own code would do it: no
// frame, no words, and the caller's list views stay.
Val Translator::inline_number_leaf(const NumberLeaf& leaf, const std::vector<MirOperand>& args) {
  pure_call_ = true;
  std::vector<x86::Xmm> env(leaf.last_local + 1);
  for (std::size_t p = 0; p < args.size(); ++p) env[p + 1] = operand_to_double(args[p]);
  auto value = [&](const MirOperand& o) -> x86::Xmm {
    if (const auto* l = o.get_if<mir::Local>()) return env[l->id];
    if (const auto* i = o.get_if<mir::Int>()) return b_.fconst(static_cast<double>(i->value));
    return b_.fconst(o.get_if<mir::Number>()->value);
  };
  auto right = [&](const MirOperand& o) -> asmjit::Operand {
    if (o.is<mir::Local>()) return env[o.get_if<mir::Local>()->id];
    return double_operand(o);
  };
  // An operation already computed on the same operands gives the same
  // double: `(i + j) * (i + j + 1)` adds once.
  // An operand is a register or the bits of a constant.
  using Key = std::pair<bool, std::uint64_t>;
  struct Computed {
    BinOpKind op;
    Key lhs, rhs;
    x86::Xmm result;
  };
  std::vector<Computed> computed;
  auto key = [&](const MirOperand& o) -> std::optional<Key> {
    if (const auto* l = o.get_if<mir::Local>()) return Key{false, env[l->id].id()};
    if (const auto* n = o.get_if<mir::Number>()) return Key{true, number_bits(n->value)};
    if (const auto* i = o.get_if<mir::Int>())
      return Key{true, number_bits(static_cast<double>(i->value))};
    return std::nullopt;
  };
  for (const MirStatement& s : leaf.statements) {
    if (const auto* k = s.get_if<mir::Copy>()) {
      env[s.dest] = value(k->value);
    } else if (const auto* k = s.get_if<mir::Binary>()) {
      const auto a = key(k->lhs), b = key(k->rhs);
      auto same = std::find_if(computed.begin(), computed.end(), [&](const Computed& c) {
        return a && b && c.op == k->op && c.lhs == *a && c.rhs == *b;
      });
      if (same != computed.end()) {
        env[s.dest] = same->result;
        continue;
      }
      env[s.dest] = leaf_arith(k->op, value(k->lhs), k->rhs, right(k->rhs));
      if (a && b) computed.push_back({k->op, *a, *b, env[s.dest]});
    } else if (const auto* k = s.get_if<mir::Unary>()) {
      x86::Gp bits = b_.f64_to_bits(value(k->value));
      cc_.btc(bits, 63);
      env[s.dest] = b_.bits_to_f64(bits);
    }
  }
  Val v = Val::dbl(env[0]);
  v.number = true;
  return v;
}

Val Translator::call_direct_builtin(const DirectBuiltinRow& row,
                                    const std::vector<MirOperand>& args,
                                    const std::vector<x86::Gp>& words, bool own_update) {
  switch (row.builtin) {
    case DirectBuiltin::Print:
      for (const x86::Gp& w : words) call_runtime(RuntimeFn::PrintVal, {w});
      return Val::word(call_runtime(RuntimeFn::PrintNewline, {}));
    case DirectBuiltin::Sin:
      return call_math(RuntimeFn::Sin, words);
    case DirectBuiltin::Cos:
      return call_math(RuntimeFn::Cos, words);
    case DirectBuiltin::Abs:
      return call_math(RuntimeFn::Abs, words);
    case DirectBuiltin::Sqrt:
      return call_math(RuntimeFn::Sqrt, words);
    case DirectBuiltin::Ceil:
      return call_math(RuntimeFn::Ceil, words);
    case DirectBuiltin::Floor:
      return call_math(RuntimeFn::Floor, words);
    case DirectBuiltin::Round:
      return call_math(RuntimeFn::Round, words);
    case DirectBuiltin::Length:
      if (words.empty()) return Val::word(b_.iconst(kUnitWord));
      return Val::word(call_runtime(RuntimeFn::StrLen, {words[0]}));
    case DirectBuiltin::ListNew:
      return Val::word(call_runtime(RuntimeFn::ListNew, {}));
    case DirectBuiltin::ListPush: {
      // The list grows in place and keeps its word: any other holder of
      // the result holds the argument's list too.
      x86::Gp list = list_push(words[0], words[1]);
      if (own_update) return Val::word(list);
      return Val::word(call_runtime(RuntimeFn::Share, {list}));
    }
    case DirectBuiltin::ListGet:
      return list_get(words[0], &args[1], words[1], std::nullopt, false);
    case DirectBuiltin::Clock:
      return Val::word(call_runtime(RuntimeFn::TimeNow, {}));
  }
  return Val::word(b_.iconst(kUnitWord));
}

// Square root, absolute value, floor and ceiling are exact instructions;
// the others call the runtime's function of a double.
x86::Xmm Translator::math_of(RuntimeFn runtime, const x86::Xmm& x) {
  if (runtime == RuntimeFn::Sqrt) {
    x86::Xmm r = b_.new_f64();
    cc_.sqrtsd(r, x);
    return r;
  }
  if (runtime == RuntimeFn::Abs) {
    x86::Gp bits = b_.f64_to_bits(x);
    cc_.btr(bits, 63);
    return b_.bits_to_f64(bits);
  }
  if (b_.target().sse41 && runtime == RuntimeFn::Floor) {
    return b_.round(x, FunctionBuilder::Round::Floor);
  }
  if (b_.target().sse41 && runtime == RuntimeFn::Ceil) {
    return b_.round(x, FunctionBuilder::Round::Ceil);
  }
  return call_runtime_f64(runtime, x);
}

// A number argument is computed on; any other word passes through unchanged.
Val Translator::call_math(RuntimeFn runtime, const std::vector<x86::Gp>& words) {
  if (words.empty()) return Val::word(b_.iconst(kUnitWord));
  // Tested even when known to be a number: a word that reads as unit
  // passes through unchanged.
  const x86::Gp& w = words[0];
  x86::Gp r = b_.new_i64();
  asmjit::Label other = b_.new_block(), done = b_.new_block();
  cc_.mov(r, w);
  jump_unless_number(w, other);
  cc_.mov(r, b_.f64_to_bits(math_of(runtime, b_.bits_to_f64(w))));
  cc_.jmp(done);
  b_.switch_to(other);
  call_runtime(RuntimeFn::Share, {w});  // the result is the argument's word
  b_.switch_to(done);
  return Val::word(r);
}

// The same on the argument's bits, with the result's bits.
Val Translator::math_on_bits(RuntimeFn runtime, const MirOperand& arg) {
  // A square root is a number word exactly when its argument is: the root
  // of a number word is one, any other word is passed through.
  if (const auto* l = arg.get_if<mir::Local>(); l != nullptr && runtime == RuntimeFn::Sqrt)
    root_of_ = l->id;
  pure_call_ = true;
  x86::Xmm r = b_.new_f64();
  asmjit::Label other = b_.new_block(), done = b_.new_block();
  const std::size_t jumps = slow_jumps_;
  b_.copy_f64(r, math_of(runtime, tested_bits(arg, other)));
  const bool slow_path = needs_slow_path(jumps);
  if (slow_path)
    cold([&] {
      b_.switch_to(other);
      x86::Gp w = operand_to_word(arg);
      call_runtime(RuntimeFn::Share, {w});  // the result is the argument's word
      b_.copy_f64(r, b_.bits_to_f64(w));
      cc_.jmp(done);
    });
  b_.switch_to(done);
  Val v = Val::bits(r);
  v.number = !slow_path;
  return v;
}

// `__kest_builtin` with the name's data object, its length and the argument
// words in the function's argument area.
Val Translator::generic_builtin_call(const std::string& name, const std::vector<x86::Gp>& args) {
  auto it = ctx_.compiler.builtin_name_data.find(name);
  if (it == ctx_.compiler.builtin_name_data.end()) return Val::word(b_.iconst(kUnitWord));
  x86::Gp array = store_arguments(args);
  const asmjit::Imm name_address(ctx_.compiler.module.data_address(it->second));
  const asmjit::Imm name_length(name.size());
  const asmjit::Imm count(args.size());
  return Val::word(call_runtime(RuntimeFn::Builtin, {name_address, name_length, array, count}));
}

// A builtin resolved when compiling. A number builtin given number words,
// and `ok` or `err` of one value, are computed without the bridge, which they
// fall back to whenever their runtime function declines.
Val Translator::builtin_call_by_id(const BuiltinMatch& builtin, const std::string& name,
                                   const std::vector<x86::Gp>& args) {
  if (ctx_.compiler.builtin_name_data.count(name) == 0) return Val::word(b_.iconst(kUnitWord));
  x86::Gp r = b_.new_i64();
  asmjit::Label bridge = b_.new_block(), done = b_.new_block();
  const NumberOp* op = find_number_builtin(builtin.id);
  if (op != nullptr && args.size() >= static_cast<std::size_t>(number_op_arity(*op))) {
    const asmjit::Imm code(static_cast<std::uint64_t>(*op));
    switch (number_op_arity(*op)) {
      case 1:
        cc_.mov(r, call_runtime(RuntimeFn::NumberOp1, {code, args[0]}));
        break;
      case 2:
        cc_.mov(r, call_runtime(RuntimeFn::NumberOp2, {code, args[0], args[1]}));
        break;
      default:
        cc_.mov(r, call_runtime(RuntimeFn::NumberOp3, {code, args[0], args[1], args[2]}));
        break;
    }
    cc_.cmp(r, word_const(kUnitWord));
    cc_.je(bridge);
    cc_.jmp(done);
  }
  if ((builtin.id == BuiltinId::ok || builtin.id == BuiltinId::err) && args.size() == 1) {
    const asmjit::Imm ok(builtin.id == BuiltinId::ok ? 1 : 0);
    cc_.mov(r, call_runtime(RuntimeFn::Box, {ok, args[0]}));
    cc_.test(r, r);
    cc_.jz(bridge);
    cc_.jmp(done);
  }
  b_.switch_to(bridge);
  cc_.mov(r, bridge_call_by_id(builtin, name, args));
  b_.switch_to(done);
  return Val::word(r);
}

// `__kest_builtin_id` with the builtin's id and extra code, then what
// `__kest_builtin` takes: the name still names the call in messages and in
// the profiler.
x86::Gp Translator::bridge_call_by_id(const BuiltinMatch& builtin, const std::string& name,
                                      const std::vector<x86::Gp>& args) {
  auto it = ctx_.compiler.builtin_name_data.find(name);
  x86::Gp array = store_arguments(args);
  const asmjit::Imm id(static_cast<std::uint64_t>(builtin.id));
  const asmjit::Imm extra(builtin.extra);
  const asmjit::Imm name_address(ctx_.compiler.module.data_address(it->second));
  // Checked here once rather than at every call: a name that is not valid
  // UTF-8 is passed as the empty name.
  const asmjit::Imm name_length(is_valid_utf8(name) ? name.size() : 0);
  const asmjit::Imm count(args.size());
  return call_runtime(RuntimeFn::BuiltinById, {id, extra, name_address, name_length, array, count});
}

// A call of very many arguments through the dispatcher: each argument's
// word goes to the call's data object as soon as it is made, so that neither
// the arguments nor the registers that held them fill the stack.
Val Translator::call_with_many_arguments(const std::string& name,
                                         const std::vector<MirOperand>& args, DataId data) {
  auto it = ctx_.compiler.builtin_name_data.find(name);
  if (it == ctx_.compiler.builtin_name_data.end()) return Val::word(b_.iconst(kUnitWord));
  x86::Gp array = b_.iconst(ctx_.compiler.module.data_address(data));
  for (std::size_t i = 0; i < args.size(); ++i) store_operand_word(array, i, args[i]);
  const asmjit::Imm name_address(ctx_.compiler.module.data_address(it->second));
  const asmjit::Imm name_length(name.size());
  const asmjit::Imm count(args.size());
  return Val::word(call_runtime(RuntimeFn::Builtin, {name_address, name_length, array, count}));
}

Val Translator::call_run(const std::string& name) {
  // The run may write any local it names: nothing known of them holds.
  forget_list_views();
  roots_.clear();
  number_indexes_.clear();
  number_items_.clear();
  const PieceFrame* loop = nullptr;
  if (ctx_.loop_frames != nullptr) {
    if (auto it = ctx_.loop_frames->find(name); it != ctx_.loop_frames->end()) loop = &it->second;
  }
  if (loop == nullptr) {
    const x86::Reg frame[] = {b_.address_of(*locals_frame_)};
    b_.call(FuncRef{ctx_.compiler.function_ids.at(name)}, frame);
    return Val::word(b_.iconst(kUnitWord));
  }
  // A loop reads its locals from the frame and writes back those it
  // changed: locals held in variables are stored before and read after.
  // In registers, the frame is one made for the function's loops.
  if (!frame_mode() && !loops_frame_)
    loops_frame_ = b_.stack_slot(static_cast<std::uint32_t>(8 * repr_.size()), 16);
  const x86::Mem base = frame_mode() ? *locals_frame_ : *loops_frame_;
  auto word_of = [&](LocalId x) { return base.cloneAdjusted(static_cast<std::int64_t>(8 * x)); };
  for (std::uint32_t x : loop->slots) {
    if (in_frame(x)) continue;
    const Val v = local_value(x);
    if (v.repr == Repr::Double || v.repr == Repr::Bits)
      cc_.movsd(word_of(x), v.xmm);
    else
      cc_.mov(word_of(x), v.gp);
  }
  const x86::Reg frame[] = {b_.address_of(base)};
  // Its result says which way it left.
  x86::Gp exit = b_.call(FuncRef{ctx_.compiler.function_ids.at(name)}, frame).as<x86::Gp>();
  for (LocalId p : loop->written) {
    const std::uint32_t x = loop->slots.at(p - 1);
    if (in_frame(x)) continue;
    x86::Gp w = b_.new_i64();
    cc_.mov(w, word_of(x));
    store(x, repr_[x] == Repr::Native ? Val::native(w) : Val::word(w));
  }
  return Val::word(exit);
}

Val Translator::call_streaming(const std::string& name, const std::vector<MirOperand>& args) {
  if (auto it = ctx_.compiler.function_ids.find(name); it != ctx_.compiler.function_ids.end()) {
    // The callee reads no argument past its arity: only those are made.
    auto arity = ctx_.compiler.function_arities.find(name);
    const std::size_t n =
        arity != ctx_.compiler.function_arities.end() ? arity->second : args.size();
    std::vector<x86::Reg> call_args;
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= args.size()) {
        call_args.push_back(b_.iconst(kUnitWord));
        continue;
      }
      x86::Gp w = operand_to_word(args[i]);
      if (copy_shares(args[i])) share_if_cell(w);  // the callee holds the word as well
      call_args.push_back(w);
    }
    forget_list_views();
    return Val::word(b_.call(FuncRef{it->second}, call_arguments(call_args)).as<x86::Gp>());
  }
  auto named = ctx_.compiler.builtin_name_data.find(name);
  if (named == ctx_.compiler.builtin_name_data.end()) return Val::word(b_.iconst(kUnitWord));
  x86::Gp array = stream_arguments(args);
  const asmjit::Imm name_address(ctx_.compiler.module.data_address(named->second));
  const asmjit::Imm count(args.size());
  const BuiltinMatch* builtin =
      ctx_.compiler.program_names.count(name) == 0 ? find_builtin(name) : nullptr;
  if (builtin == nullptr) {
    const asmjit::Imm name_length(name.size());
    return Val::word(call_runtime(RuntimeFn::Builtin, {name_address, name_length, array, count}));
  }
  const asmjit::Imm id(static_cast<std::uint64_t>(builtin->id));
  const asmjit::Imm extra(builtin->extra);
  const asmjit::Imm name_length(is_valid_utf8(name) ? name.size() : 0);
  return Val::word(
      call_runtime(RuntimeFn::BuiltinById, {id, extra, name_address, name_length, array, count}));
}

x86::Gp Translator::stream_arguments(const std::vector<MirOperand>& args) {
  // Makes the area, as large as the function's largest call; its address.
  x86::Gp area = store_arguments({});
  for (std::size_t i = 0; i < args.size(); ++i) store_operand_word(area, i, args[i]);
  return area;
}

void Translator::store_operand_word(const x86::Gp& base, std::size_t index,
                                    const MirOperand& operand) {
  const std::size_t mark = b_.temporaries_mark();
  cc_.mov(x86::qword_ptr(base, static_cast<std::int32_t>(8 * index)), operand_to_word(operand));
  b_.release_temporaries(mark);
}

// Stores the argument words in the function's argument area; its address.
x86::Gp Translator::store_arguments(const std::vector<x86::Gp>& args) {
  if (!arg_area_ || arg_area_words_ < args.size()) {
    // One area per function, as large as its largest call or short list
    // literal (those with their own data object left out).
    auto words = static_cast<std::uint32_t>(std::max<std::size_t>(args.size(), 1));
    for (const MirBlock& block : f_.blocks) {
      for (const MirStatement& s : block.statements) {
        std::size_t n = 0;
        if (const auto* c = s.get_if<mir::Call>();
            c != nullptr && c->args.size() <= kStackArgumentWords)
          n = c->args.size();
        if (const auto* l = s.get_if<mir::List>();
            l != nullptr && l->elements.size() < kLiteralDataItems)
          n = l->elements.size();
        words = std::max<std::uint32_t>(words, static_cast<std::uint32_t>(n));
      }
    }
    arg_area_ = b_.stack_slot(8 * words, 16);
    arg_area_words_ = words;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    cc_.mov(arg_area_->cloneAdjusted(static_cast<std::int64_t>(8 * i)), args[i]);
  }
  return b_.address_of(*arg_area_);
}

// ---------------------------------------------------------------------------
// List items without a call

// The payload address of the live list cell that `list` names; any other
// word jumps to `slow`. `writable` also requires a cell no other word names.
// The region test comes first: only then is the header read, and every
// address in the region may be read. Compiled code runs on the thread that
// owns the cell arena (jit_cells.hpp), so these reads need no lock.
x86::Gp Translator::list_cell_address(const x86::Gp& list, asmjit::Label slow, bool writable) {
  const InlineListLayout& layout = inline_list_layout();
  // list - (the list tag's bits + the first payload address): the offset of
  // the payload from the first one when the tag matches. It must be below
  // the region's size and a whole number of cells; a word of any other tag,
  // or an address outside the region, sets a bit of the mask.
  const std::uint64_t first_payload = layout.region_base + kCellHeaderSize;
  const std::uint64_t mask = ~((std::uint64_t{1} << layout.region_shift) - 1) | (kCellSize - 1);
  x86::Gp offset = b_.new_i64();
  cc_.mov(offset, list);
  cc_.sub(offset, b_.iconst(kListTagBits + first_payload));
  cc_.test(offset, b_.iconst(mask));
  cc_.jnz(slow);
  x86::Gp cell = b_.new_i64();
  cc_.lea(cell, x86::ptr(offset, b_.iconst(first_payload)));
  // The magic, the kind and the live flag; for a change, not shared either.
  constexpr auto kKindShift = 8 * kCellKindOffset;
  constexpr auto kFlagsShift = 8 * kCellFlagsOffset;
  const std::uint64_t flags = writable ? kCellLive | kCellShared : kCellLive;
  const std::uint64_t header_mask =
      0xFFFF'FFFFULL | (0xFFULL << kKindShift) | (flags << kFlagsShift);
  const std::uint64_t expected =
      std::uint64_t{kCellMagic} |
      (std::uint64_t{static_cast<std::uint8_t>(CellKind::List)} << kKindShift) |
      (std::uint64_t{kCellLive} << kFlagsShift);
  x86::Gp header = b_.new_i64();
  cc_.mov(header, x86::qword_ptr(cell, -static_cast<std::int32_t>(kCellHeaderSize)));
  cc_.and_(header, b_.iconst(header_mask));
  cc_.cmp(header, b_.iconst(expected));
  cc_.jne(slow);
  return cell;
}

// The address of item `index` of the list cell's value when it is a number;
// otherwise (an index out of range included) a jump to `slow`.
x86::Gp Translator::number_item(const x86::Gp& cell, const x86::Gp& index, asmjit::Label slow) {
  const InlineListLayout& layout = inline_list_layout();
  const auto payload = static_cast<std::int32_t>(layout.value_payload_offset);
  const auto items = static_cast<std::int32_t>(layout.items_offset);
  x86::Gp sequence = b_.new_i64(), begin = b_.new_i64(), count = b_.new_i64();
  cc_.mov(sequence, x86::qword_ptr(cell, payload));
  cc_.mov(begin, x86::qword_ptr(sequence, items));
  cc_.mov(count, x86::qword_ptr(sequence, items + 8));
  cc_.sub(count, begin);
  cc_.shr(count, std::countr_zero(layout.value_size));
  cc_.cmp(index, count);  // unsigned: a negative index is out of range too
  cc_.jae(slow);
  x86::Gp item = b_.new_i64();
  cc_.mov(item, index);
  cc_.shl(item, std::countr_zero(layout.value_size));
  cc_.add(item, begin);
  cc_.cmp(x86::byte_ptr(item, static_cast<std::int32_t>(layout.value_kind_offset)),
          layout.number_kind);
  cc_.jne(slow);
  return item;
}

// A number word's value cut to an integer; NaN and values out of range give
// a huge index, which no list reaches. Any other word jumps to `slow`.
x86::Gp Translator::index_from_word(const x86::Gp& word, asmjit::Label slow) {
  jump_unless_number(word, slow);
  x86::Gp index = b_.new_i64();
  cc_.cvttsd2si(index, b_.bits_to_f64(word));
  return index;
}

Val Translator::list_get(const x86::Gp& list, const MirOperand* index_operand,
                         const x86::Gp& index_word, std::optional<LocalId> local, bool bits) {
  x86::Gp r = b_.new_i64();
  auto word_of_index = [&] {
    return index_word.isValid() ? index_word : operand_to_word(*index_operand);
  };
  if (!inline_list_layout().usable || compact_) {
    cc_.mov(r, call_runtime(RuntimeFn::ListGet, {list, word_of_index()}));
    return Val::word(r);
  }
  x86::Xmm x = bits ? b_.new_f64() : x86::Xmm();
  // A fast copy leaves for the generic copy instead of calling the runtime.
  const bool bail = can_bail();
  asmjit::Label slow = bail ? bail_ : b_.new_block(), done = b_.new_block();
  if (bail)
    ++bails_;
  else
    rejoined_ = true;
  if (local && view_of(*local) == nullptr) local.reset();
  x86::Gp index;
  if (index_operand != nullptr && is_integer(*index_operand)) {
    index = operand_to_native(*index_operand);
  } else if (index_operand != nullptr && is_known_number(*index_operand)) {
    index = number_index(*index_operand);
  } else {
    index = index_from_word(word_of_index(), slow);
  }
  x86::Mem item;
  if (local && views_span_blocks_ && looked_.count(*local) == 0) {
    item = first_viewed_item(*local, list, index, slow);
  } else if (local) {
    const ListView& view = list_view(*local, list, slow);
    item = view_item(view, index, slow);
  } else {
    item = x86::ptr(number_item(list_cell_address(list, slow, false), index, slow));
  }
  const auto payload = static_cast<std::int32_t>(inline_list_layout().value_payload_offset);
  item.setSize(8);
  if (bits)
    cc_.movsd(x, item.cloneAdjusted(payload));
  else
    cc_.mov(r, item.cloneAdjusted(payload));
  const auto* index_local =
      index_operand != nullptr ? index_operand->get_if<mir::Local>() : nullptr;
  const ListView* read_view = nullptr;
  if (local) {
    if (auto it = list_views_.find(*local); it != list_views_.end()) read_view = &it->second;
  }
  if (read_view != nullptr && index_local != nullptr && !in_cold_) {
    number_items_[*local].push_back(index_local->id);
  }
  if (!bail)
    cold([&] {
      b_.switch_to(slow);
      // The item may be no number: a later change in place of the same item
      // must not find the list writable without testing it.
      if (read_view != nullptr) cc_.mov(read_view->writable, 0);
      cc_.mov(r, call_runtime(RuntimeFn::ListGet, {list, word_of_index()}));
      if (bits) b_.copy_f64(x, b_.bits_to_f64(r));
      cc_.jmp(done);
    });
  b_.switch_to(done);
  if (!bits) return Val::word(r);
  Val v = Val::bits(x);
  v.number = bail;  // the number item's value: nothing else reaches here
  return v;
}

// `bind xs = list_set(xs, i, v)` changes the list in place when no other
// word names it. A number put in place of a number item needs no value: its
// bits are written over the old ones. Everything else goes to the runtime's
// in-place update, and when that declines (a shared list, an index that is
// not a number) to the builtin itself.
Val Translator::list_set_own(const BuiltinMatch& builtin, const std::string& name,
                             const std::vector<MirOperand>& operands) {
  const InlineListLayout& layout = inline_list_layout();
  asmjit::Label runtime = b_.new_block(), bridge = b_.new_block(), done = b_.new_block();
  const x86::Gp list = operand_to_word(operands[0]);
  const LocalId target = next_statement_->dest;
  // The new word goes straight into the list's local, which the copy that
  // follows would do: in place, the word stays as it is.
  const x86::Gp r = gp_[target];
  bool fast = false;
  if (layout.usable && view_of(target) != nullptr) {
    const MirOperand& at = operands[1];
    x86::Gp index;
    if (is_integer(at)) {
      index = operand_to_native(at);
    } else if (is_known_number(at)) {
      index = number_index(at);
    } else {
      index = index_from_word(operand_to_word(at), runtime);
    }
    x86::Xmm value = tested_bits(operands[2], runtime);
    const ListView& view = *view_of(target);
    const auto* index_local = at.get_if<mir::Local>();
    const bool number_item = index_local != nullptr && known_number_item(target, index_local->id);
    x86::Mem item;
    if (writable_known_.count(target) != 0) {
      // Below the writable count: the view is valid and the cell writable.
      item = number_item ? bounded_item_any(view, view.writable, index, runtime)
                         : bounded_item(view, view.writable, index, runtime);
    } else if (views_span_blocks_) {
      // Most turns of a loop find the list writable from the turn before.
      asmjit::Label retry = b_.new_block(), check = b_.new_block();
      b_.switch_to(retry);
      item = number_item ? bounded_item_any(view, view.writable, index, check)
                         : bounded_item(view, view.writable, index, check);
      cold([&] {
        b_.switch_to(check);
        asmjit::Label viewed = b_.new_block();
        cc_.cmp(view.count, 0);
        cc_.jne(viewed);
        look_view(view, list, runtime);
        b_.switch_to(viewed);
        writable_item(view, list, index, runtime);
        cc_.jmp(retry);  // now below the writable count
      });
      if (!in_cold_) {
        looked_.insert(target);
        writable_known_.insert(target);
      }
    } else {
      list_view(target, list, runtime);
      item = writable_item(view, list, index, runtime);
      if (!in_cold_) writable_known_.insert(target);
    }
    item.setSize(8);
    cc_.movsd(item.cloneAdjusted(static_cast<std::int32_t>(layout.value_payload_offset)), value);
    fast = true;
    // Only this item is known now: the writable count may have been set by
    // the test of this item alone.
    if (!in_cold_) {
      number_items_.erase(target);
      if (index_local != nullptr) number_items_[target].push_back(index_local->id);
    }
    // The word stays; the runtime's paths below forget the view.
    keep_view_ = target;
    keep_view_until_ = statement_index_ + 1;
  }
  // The words are made where they are needed.
  auto calls = [&] {
    b_.switch_to(runtime);
    std::vector<x86::Gp> args = {list, operand_to_word(operands[1]), operand_to_word(operands[2])};
    // The list word is an argument of both calls: written only after them.
    x86::Gp changed = call_runtime(RuntimeFn::ListSetInPlace, {args[0], args[1], args[2]});
    cc_.test(changed, changed);
    cc_.jz(bridge);
    cc_.mov(r, changed);
    cc_.jmp(done);
    b_.switch_to(bridge);
    cc_.mov(r, bridge_call_by_id(builtin, name, args));
  };
  if (fast) {
    cold([&] {
      calls();
      cc_.jmp(done);
    });
  } else {
    calls();
  }
  b_.switch_to(done);
  Val v = Val::word(r);
  v.stored = true;
  own_update_done_ = true;
  return v;
}

// The item of the viewed list `list` at `index`, a number item of a cell
// that no other word names, whose items no other value holds; the view
// then records its count as writable. Anything else jumps to `slow`.
x86::Mem Translator::writable_item(const ListView& view, const x86::Gp& list, const x86::Gp& index,
                                   asmjit::Label slow) {
  const InlineListLayout& layout = inline_list_layout();
  // An index in range of the view: the view is valid (a count of 0 is
  // none), and a valid view vouches for the word: the cell is the word
  // without its tag.
  x86::Mem item = view_item(view, index, slow);
  x86::Gp cell = b_.new_i64();
  cc_.mov(cell, list);
  cc_.sub(cell, b_.iconst(kListTagBits));
  // Not shared with another word; items that another value still holds
  // are copied first: the runtime's work.
  const auto flags =
      static_cast<std::int32_t>(kCellFlagsOffset) - static_cast<std::int32_t>(kCellHeaderSize);
  cc_.test(x86::byte_ptr(cell, flags), kCellShared);
  cc_.jnz(slow);
  x86::Gp sequence = b_.new_i64();
  cc_.mov(sequence, x86::qword_ptr(cell, static_cast<std::int32_t>(layout.value_payload_offset)));
  cc_.cmp(x86::dword_ptr(sequence, static_cast<std::int32_t>(layout.refs_offset)), 1);
  cc_.jne(slow);
  x86::Gp count = b_.new_i64();
  cc_.mov(count, view.count);
  cc_.mov(view.writable, count);
  return item;
}

// A number pushed onto a list whose sequence has one holder and room left
// is written straight into the room; anything else is the runtime's push.
x86::Gp Translator::list_push(const x86::Gp& list, const x86::Gp& value) {
  const InlineListLayout& layout = inline_list_layout();
  x86::Gp r = b_.new_i64();
  asmjit::Label slow = b_.new_block(), done = b_.new_block();
  if (layout.usable) {
    const auto items = static_cast<std::int32_t>(layout.items_offset);
    jump_unless_number(value, slow);
    x86::Gp cell = list_cell_address(list, slow, false);
    x86::Gp sequence = b_.new_i64(), end = b_.new_i64();
    cc_.mov(sequence, x86::qword_ptr(cell, static_cast<std::int32_t>(layout.value_payload_offset)));
    cc_.cmp(x86::dword_ptr(sequence, static_cast<std::int32_t>(layout.refs_offset)), 1);
    cc_.jne(slow);
    cc_.mov(end, x86::qword_ptr(sequence, items + 8));
    cc_.cmp(end, x86::qword_ptr(sequence, items + 16));
    cc_.jae(slow);
    cc_.mov(x86::byte_ptr(end, static_cast<std::int32_t>(layout.value_kind_offset)),
            layout.number_kind);
    cc_.mov(x86::qword_ptr(end, static_cast<std::int32_t>(layout.value_payload_offset)), value);
    cc_.add(end, layout.value_size);
    cc_.mov(x86::qword_ptr(sequence, items + 8), end);
    cc_.mov(r, list);
    cold([&] {
      b_.switch_to(slow);
      cc_.mov(r, call_runtime(RuntimeFn::ListPush, {list, value}));
      cc_.jmp(done);
    });
  } else {
    cc_.mov(r, call_runtime(RuntimeFn::ListPush, {list, value}));
  }
  b_.switch_to(done);
  return r;
}

std::optional<LocalId> Translator::viewed_local(const MirOperand& base) const {
  const auto* l = base.get_if<mir::Local>();
  if (l == nullptr || repr_[l->id] != Repr::Word || forwarded_[l->id]) return std::nullopt;
  return l->id;
}

// Views span blocks only while few lists are viewed: each is cleared on
// every call that may change lists. Past that many, those its loops view
// still may: the lists read only outside them then have no view. Code
// without loops runs once per call: there views are left out when the
// stores that clear them at its calls would outnumber what they save.
void Translator::create_list_views() {
  constexpr std::size_t kSpanningViews = 8;
  std::vector<LocalId> viewed;
  auto add = [&](const MirOperand& o) {
    auto local = viewed_local(o);
    if (local && std::find(viewed.begin(), viewed.end(), *local) == viewed.end()) {
      viewed.push_back(*local);
    }
  };
  const bool any_loop = std::any_of(in_loop_.begin(), in_loop_.end(), [](auto l) { return l != 0; });
  gather_viewed(add, false);
  if (!ctx_.run_in_loop && !any_loop && views_cost_more(viewed.size())) {
    views_off_ = true;
    return;
  }
  if (viewed.size() > kSpanningViews && any_loop) {
    viewed.clear();
    gather_viewed(add, true);
  }
  // Compact code without loops runs once per call: views kept from block to
  // block would only cost the stores that clear them at each call.
  const bool looped = ctx_.run_in_loop || any_loop;
  views_span_blocks_ = viewed.size() <= kSpanningViews && (looped || !compact_straight_code_);
  plan_view_clears(viewed);
  if (!views_span_blocks_) return;
  for (LocalId local : viewed) list_views_.emplace(local, new_list_view());
}

// Whether, in code without loops, clearing `viewed` views at each call
// costs more than they save: two stores per view and call, against a look
// at the list's cell (about eight instructions) saved per read or change.
bool Translator::views_cost_more(std::size_t viewed) const {
  std::size_t uses = 0, calls = 0;
  for (const MirBlock& block : f_.blocks) {
    for (const MirStatement& s : block.statements) {
      if (const auto* index = s.get_if<mir::Index>()) {
        if (viewed_local(index->base)) ++uses;
      } else if (const auto* call = s.get_if<mir::Call>()) {
        const MirOperand* list = list_of_set(*call);
        if (list != nullptr && viewed_local(*list)) {
          ++uses;
        } else {
          ++calls;
        }
      }
    }
  }
  return 2 * viewed * calls > 8 * uses;
}

// Calls add on the list of each read by index and each list_set, in every
// block or (`loops_only`) in blocks on a loop.
template <class F>
void Translator::gather_viewed(F&& add, bool loops_only) const {
  for (std::size_t b = 0; b < f_.blocks.size(); ++b) {
    if (loops_only && in_loop_[b] == 0) continue;
    const MirBlock& block = f_.blocks[b];
    for (const MirStatement& s : block.statements) {
      if (const auto* index = s.get_if<mir::Index>()) {
        add(index->base);
      } else if (const auto* call = s.get_if<mir::Call>()) {
        if (const MirOperand* list = list_of_set(*call)) add(*list);
      }
    }
  }
}

Translator::ListView Translator::new_list_view() {
  x86::Mem slot = b_.stack_slot(24, 8);
  ListView view{slot, slot.cloneAdjusted(8), slot.cloneAdjusted(16)};
  for (x86::Mem* m : {&view.begin, &view.count, &view.writable}) m->setSize(8);
  cc_.mov(view.count, 0);
  cc_.mov(view.writable, 0);
  return view;
}

void Translator::enter_block_views() {
  if (!views_span_blocks_) list_views_.clear();  // other paths enter here
  number_items_.clear();
  looked_.clear();
  writable_known_.clear();
}

x86::Gp Translator::number_index(const MirOperand& at) {
  const auto* l = at.get_if<mir::Local>();
  const bool kept = l != nullptr && keep_indexes_ && repr_[l->id] == Repr::Double;
  if (kept) {
    if (auto it = number_indexes_.find(l->id); it != number_indexes_.end()) return it->second;
  }
  x86::Gp index = b_.new_i64();
  cc_.cvttsd2si(index, operand_to_double(at));
  if (kept) {
    number_indexes_.emplace(l->id, index);
    // Scaled here, before any branch, so that every later read finds it.
    if (std::countr_zero(inline_list_layout().value_size) > 3)
      scaled_indexes_.emplace(index.id(), scale_index(index));
  }
  return index;
}

void Translator::forget_list_views() {
  for (auto& [local, view] : list_views_) {
    if (!view_needed(local)) continue;
    cc_.mov(view.count, 0);
    cc_.mov(view.writable, 0);
  }
  if (!in_cold_) {
    looked_.clear();
    writable_known_.clear();
  }
}

void Translator::forget_list_view(LocalId local) {
  looked_.erase(local);
  writable_known_.erase(local);
  if (!views_span_blocks_) {
    list_views_.erase(local);
  } else if (auto it = list_views_.find(local); it != list_views_.end()) {
    cc_.mov(it->second.count, 0);
    cc_.mov(it->second.writable, 0);
  }
}

// A view of the block alone is made where no branch of the current
// statement has been taken yet, so that every path after it sees its
// registers set.
const Translator::ListView* Translator::view_of(LocalId local) {
  if (views_off_) return nullptr;
  if (views_span_blocks_) {
    auto it = list_views_.find(local);
    return it == list_views_.end() ? nullptr : &it->second;
  }
  auto [it, fresh] = list_views_.try_emplace(local);
  ListView& view = it->second;
  if (fresh) view = new_list_view();
  return &view;
}

const Translator::ListView& Translator::list_view(LocalId local, const x86::Gp& list,
                                                  asmjit::Label slow) {
  const ListView& view = list_views_.at(local);
  // Looked at before in the block: a count of 0 (not known) fails every
  // bound test, so the view need not be tested again.
  if (!looked_.insert(local).second) return view;
  asmjit::Label known = b_.new_block(), unknown = b_.new_block();
  auto look = [&] { look_view(view, list, slow); };
  cc_.cmp(view.count, 0);
  if (views_span_blocks_) {
    // Looked at once in many turns of a loop: out of line.
    cc_.jz(unknown);
    cold([&] {
      b_.switch_to(unknown);
      look();
      cc_.jmp(known);
    });
  } else {
    cc_.jnz(known);
    look();
  }
  b_.switch_to(known);
  return view;
}

x86::Gp Translator::look_view(const ListView& view, const x86::Gp& list, asmjit::Label slow) {
  const InlineListLayout& layout = inline_list_layout();
  const auto items = static_cast<std::int32_t>(layout.items_offset);
  x86::Gp cell = list_cell_address(list, slow, false);
  x86::Gp sequence = b_.new_i64();
  cc_.mov(sequence, x86::qword_ptr(cell, static_cast<std::int32_t>(layout.value_payload_offset)));
  x86::Gp begin = b_.new_i64(), count = b_.new_i64();
  cc_.mov(begin, x86::qword_ptr(sequence, items));
  cc_.mov(count, x86::qword_ptr(sequence, items + 8));
  cc_.sub(count, begin);
  cc_.shr(count, std::countr_zero(layout.value_size));
  cc_.mov(view.begin, begin);
  cc_.mov(view.count, count);
  return count;
}

// The first read of a viewed list in the block: the bound test itself
// finds a view that is not known (a count of 0), and the code out of line
// looks at the list and tries again.
x86::Mem Translator::first_viewed_item(LocalId local, const x86::Gp& list, const x86::Gp& index,
                                       asmjit::Label slow) {
  const ListView& view = list_views_.at(local);
  asmjit::Label retry = b_.new_block(), miss = b_.new_block();
  b_.switch_to(retry);
  cc_.cmp(index, view.count);  // unsigned: a negative index is out of range too
  cc_.jae(miss);
  x86::Mem item = bounded_item_unchecked(view, index, slow);
  cold([&] {
    b_.switch_to(miss);
    cc_.cmp(view.count, 0);
    cc_.jne(slow);  // known, and the index out of range
    x86::Gp count = look_view(view, list, slow);
    cc_.cmp(index, count);
    cc_.jae(slow);  // an empty list too
    cc_.jmp(retry);
  });
  if (!in_cold_) looked_.insert(local);
  return item;
}

// The address of item `index` of the viewed list when it is a number;
// otherwise (an index out of range included) a jump to `slow`.
x86::Mem Translator::view_item(const ListView& view, const x86::Gp& index, asmjit::Label slow) {
  return bounded_item(view, view.count, index, slow);
}

bool Translator::known_number_item(LocalId list, LocalId index) const {
  auto it = number_items_.find(list);
  return it != number_items_.end() &&
         std::find(it->second.begin(), it->second.end(), index) != it->second.end();
}

void Translator::forget_number_items(LocalId local) {
  number_items_.erase(local);
  for (auto& [list, indexes] : number_items_) std::erase(indexes, local);
}

x86::Mem Translator::bounded_item_any(const ListView& view, const x86::Mem& bound,
                                      const x86::Gp& index, asmjit::Label slow) {
  cc_.cmp(index, bound);  // unsigned: a negative index is out of range too
  cc_.jae(slow);
  x86::Gp begin = b_.new_i64();
  cc_.mov(begin, view.begin);
  return item_address(begin, index);
}

x86::Mem Translator::bounded_item(const ListView& view, const x86::Mem& bound, const x86::Gp& index,
                                  asmjit::Label slow) {
  cc_.cmp(index, bound);  // unsigned: a negative index is out of range too
  cc_.jae(slow);
  return bounded_item_unchecked(view, index, slow);
}

// The item's address, its index known to be in range; a jump to `slow`
// when it is not a number.
x86::Mem Translator::bounded_item_unchecked(const ListView& view, const x86::Gp& index,
                                            asmjit::Label slow) {
  const InlineListLayout& layout = inline_list_layout();
  x86::Gp begin = b_.new_i64();
  cc_.mov(begin, view.begin);
  x86::Mem item = item_address(begin, index);
  x86::Mem kind = item.cloneAdjusted(static_cast<std::int32_t>(layout.value_kind_offset));
  kind.setSize(1);
  cc_.cmp(kind, layout.number_kind);
  cc_.jne(slow);
  return item;
}

// Items are a power of two in size: the address is the sequence's begin
// plus the index scaled, or plus its multiple (kept with a kept index).
x86::Mem Translator::item_address(const x86::Gp& begin, const x86::Gp& index) {
  const auto shift = static_cast<std::uint32_t>(std::countr_zero(inline_list_layout().value_size));
  if (shift <= 3) return x86::ptr(begin, index, shift);
  if (auto it = scaled_indexes_.find(index.id()); it != scaled_indexes_.end())
    return x86::ptr(begin, it->second, 3);
  return x86::ptr(begin, scale_index(index), 3);
}

x86::Gp Translator::scale_index(const x86::Gp& index) {
  const auto shift = static_cast<std::uint32_t>(std::countr_zero(inline_list_layout().value_size));
  x86::Gp scaled = b_.new_i64();
  if (shift == 4) {
    cc_.lea(scaled, x86::ptr(index, index));
  } else {
    cc_.mov(scaled, index);
    cc_.shl(scaled, shift - 3);
  }
  return scaled;
}

}  // namespace kest::jit
