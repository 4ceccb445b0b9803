// Statements, operands and calls. Calls by name are resolved here, when
// compiling: a compiled function of the program is called directly, a name
// that the builtin table marks direct becomes a runtime function, any other
// builtin that no name of the program hides is called by its id through the
// builtin bridge, and every other name goes through the generic builtin call
// to the interpreter's call dispatcher.
#include <bit>

#include "compiler/jit/builtin_table.hpp"
#include "compiler/jit/translator.hpp"

namespace kest::jit {
namespace {

constexpr std::string_view kKernelPrefix = "kest_kernel_";
constexpr std::uint64_t kPointerBits = 0x0000'FFFF'FFFF'FFFFULL;

bool is_special_intrinsic(std::string_view name) {
  return name == "kest_kernel_panic" || name == "kest_kernel_vga_write_str";
}

std::uint64_t number_bits(double d) { return std::bit_cast<std::uint64_t>(d); }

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
  if (const auto* k = s.get_if<mir::List>()) {
    x86::Gp list = call_runtime(RuntimeFn::ListNew, {});
    for (const MirOperand& e : k->elements) {
      list = call_runtime(RuntimeFn::ListPush, {list, operand_to_word(e)});
    }
    return Val::word(list);
  }
  if (const auto* k = s.get_if<mir::Index>()) {
    x86::Gp base = operand_to_word(k->base);
    x86::Gp index = operand_to_word(k->index);
    return Val::word(call_runtime(RuntimeFn::ListGet, {base, index}));
  }
  if (const auto* k = s.get_if<mir::Asm>()) return translate_asm(*k);
  return Val::word(b_.iconst(kUnitWord));
}

Val Translator::translate_copy(const mir::Copy& copy, LocalId dest) {
  const MirOperand& v = copy.value;
  if (is_integer(v)) return Val::native(operand_to_native(v));
  const auto* l = v.get_if<mir::Local>();
  if (l != nullptr && repr_[l->id] == Repr::Double) return local_value(l->id);
  if (dest < repr_.size() && repr_[dest] == Repr::Double && is_known_number(v)) {
    return Val::dbl(operand_to_double(v));
  }
  return Val::word(operand_to_word(v));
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
  x86::Gp r = b_.call(FuncRef{fn->second}, args).as<x86::Gp>();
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

x86::Gp Translator::call_runtime(RuntimeFn callee, std::initializer_list<x86::Reg> args) {
  std::vector<x86::Reg> list(args);
  return b_.call(runtime_import(callee), list).as<x86::Gp>();
}

x86::Xmm Translator::call_runtime_f64(RuntimeFn callee, const x86::Xmm& arg) {
  std::vector<x86::Reg> list = {arg};
  return b_.call(runtime_import(callee), list).as<x86::Xmm>();
}

Val Translator::translate_call(const mir::Call& call) {
  const auto* fn = call.callee.get_if<mir::Func>();
  if (fn != nullptr && !fn->name.empty()) return call_by_name(fn->name, call.args);
  // A call of a value does nothing in compiled code.
  for (const MirOperand& a : call.args) operand_to_word(a);
  return Val::word(b_.iconst(kUnitWord));
}

Val Translator::call_by_name(const std::string& name, const std::vector<MirOperand>& args) {
  const bool kernel = name.starts_with(kKernelPrefix);
  const bool special = kernel && is_special_intrinsic(name);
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
    std::vector<x86::Reg> call_args(values.begin(), values.end());
    auto arity = ctx_.compiler.function_arities.find(name);
    if (arity != ctx_.compiler.function_arities.end()) {
      while (call_args.size() < arity->second) {
        call_args.push_back(b_.iconst(special ? 0 : kUnitWord));
      }
    }
    x86::Gp r = b_.call(FuncRef{it->second}, call_args).as<x86::Gp>();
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
  if (const BuiltinMatch* exact = find_builtin_exact(name)) {
    if (const DirectBuiltinRow* row = find_direct_builtin(*exact, args.size())) {
      return call_direct_builtin(*row, values);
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

Val Translator::call_direct_builtin(const DirectBuiltinRow& row,
                                    const std::vector<x86::Gp>& words) {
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
    case DirectBuiltin::ListPush:
      return Val::word(call_runtime(RuntimeFn::ListPush, {words[0], words[1]}));
    case DirectBuiltin::ListGet:
      return Val::word(call_runtime(RuntimeFn::ListGet, {words[0], words[1]}));
    case DirectBuiltin::Clock:
      return Val::word(call_runtime(RuntimeFn::TimeNow, {}));
  }
  return Val::word(b_.iconst(kUnitWord));
}

// A number argument is computed on; any other word passes through unchanged.
// Square root, absolute value, floor and ceiling are exact instructions.
Val Translator::call_math(RuntimeFn runtime, const std::vector<x86::Gp>& words) {
  if (words.empty()) return Val::word(b_.iconst(kUnitWord));
  auto compute = [&](const x86::Xmm& x) -> x86::Xmm {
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
  };
  // Tested even when known to be a number: a word that reads as unit
  // passes through unchanged.
  const x86::Gp& w = words[0];
  x86::Gp r = b_.new_i64();
  asmjit::Label other = b_.new_block(), done = b_.new_block();
  cc_.mov(r, w);
  jump_unless_number(w, other);
  cc_.mov(r, b_.f64_to_bits(compute(b_.bits_to_f64(w))));
  cc_.jmp(done);
  b_.switch_to(other);
  b_.switch_to(done);
  return Val::word(r);
}

// `__kest_builtin` with the name's data object, its length and the argument
// words in the function's argument area.
Val Translator::generic_builtin_call(const std::string& name, const std::vector<x86::Gp>& args) {
  auto it = ctx_.compiler.builtin_name_data.find(name);
  if (it == ctx_.compiler.builtin_name_data.end()) return Val::word(b_.iconst(kUnitWord));
  x86::Gp array = store_arguments(args);
  x86::Gp name_address = b_.iconst(ctx_.compiler.module.data_address(it->second));
  x86::Gp name_length = b_.iconst(name.size());
  x86::Gp count = b_.iconst(args.size());
  return Val::word(call_runtime(RuntimeFn::Builtin, {name_address, name_length, array, count}));
}

// `__kest_builtin_id` with the builtin's id and extra code, then what
// `__kest_builtin` takes: the name still names the call in messages and in
// the profiler.
Val Translator::builtin_call_by_id(const BuiltinMatch& builtin, const std::string& name,
                                   const std::vector<x86::Gp>& args) {
  auto it = ctx_.compiler.builtin_name_data.find(name);
  if (it == ctx_.compiler.builtin_name_data.end()) return Val::word(b_.iconst(kUnitWord));
  x86::Gp array = store_arguments(args);
  x86::Gp id = b_.iconst(static_cast<std::uint64_t>(builtin.id));
  x86::Gp extra = b_.iconst(builtin.extra);
  x86::Gp name_address = b_.iconst(ctx_.compiler.module.data_address(it->second));
  x86::Gp name_length = b_.iconst(name.size());
  x86::Gp count = b_.iconst(args.size());
  return Val::word(
      call_runtime(RuntimeFn::BuiltinById, {id, extra, name_address, name_length, array, count}));
}

// Stores the argument words in the function's argument area; its address.
x86::Gp Translator::store_arguments(const std::vector<x86::Gp>& args) {
  if (!arg_area_ || arg_area_words_ < args.size()) {
    // One area per function, as large as its largest call.
    std::uint32_t words = 1;
    for (const MirBlock& block : f_.blocks) {
      for (const MirStatement& s : block.statements) {
        if (const auto* c = s.get_if<mir::Call>()) {
          words = std::max<std::uint32_t>(words, static_cast<std::uint32_t>(c->args.size()));
        }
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

}  // namespace kest::jit
