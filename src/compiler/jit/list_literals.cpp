// List literals, each made by one call from its items' words. Short ones
// store their words in the function's argument area. Long ones keep the
// words of their constant items in a data object and store only the others,
// so that a program that is mostly data (a level, a table) compiles in time
// and memory that grow with the data, not with code for every item.
#include <algorithm>
#include <bit>
#include <string>

#include <fmt/format.h>

#include "compiler/jit/translator.hpp"

namespace kest::jit {

std::optional<std::uint64_t> constant_word(const MirOperand& o, const JitCompiler& c) {
  if (const auto* i = o.get_if<mir::Int>())
    return std::bit_cast<std::uint64_t>(static_cast<double>(i->value));
  if (const auto* n = o.get_if<mir::Number>()) return std::bit_cast<std::uint64_t>(n->value);
  if (const auto* s = o.get_if<mir::Str>()) {
    auto it = c.text_words.find(s->text);
    return it == c.text_words.end() ? std::uint64_t{0} : it->second;
  }
  if (const auto* b = o.get_if<mir::Bool>()) return b->value ? kTrueWord : kFalseWord;
  if (o.is<mir::Local>()) return std::nullopt;
  return kUnitWord;  // Func, Unit
}

void add_literal_data(JitCompiler& c, const MirStatement& s) {
  const auto* list = s.get_if<mir::List>();
  if (list == nullptr || list->elements.size() < kLiteralDataItems) return;
  std::string bytes(8 * list->elements.size(), '\0');
  for (std::size_t i = 0; i < list->elements.size(); ++i) {
    const std::uint64_t word = constant_word(list->elements[i], c).value_or(0);
    for (std::size_t k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<char>(word >> (8 * k));
  }
  DataId id = c.module.declare_data(fmt::format("__literal_{}", c.literal_data.size()));
  c.module.define_data(id, bytes);
  c.literal_data.emplace(&s, id);
}

// Each entry: the item's byte offset in the data in the high half, its
// frame word times 2 in the low half, plus 1 for an integer local.
void add_literal_tables(JitCompiler& c, const MirFunction& f, const LocalSet* integers,
                        const std::vector<LocalId>* slots) {
  for (const MirBlock& block : f.blocks) {
    for (const MirStatement& s : block.statements) {
      const auto* list = s.get_if<mir::List>();
      if (list == nullptr || c.literal_data.count(&s) == 0) continue;
      const auto& items = list->elements;
      const auto variables = static_cast<std::size_t>(std::count_if(
          items.begin(), items.end(), [](const MirOperand& o) { return o.is<mir::Local>(); }));
      if (variables < kLiteralTableItems || 8 * items.size() > UINT32_MAX) continue;
      std::string bytes;
      bytes.reserve(8 * variables);
      for (std::size_t k = 0; k < items.size(); ++k) {
        const auto* l = items[k].get_if<mir::Local>();
        if (l == nullptr) continue;
        const LocalId slot = slots != nullptr ? slots->at(l->id) : l->id;
        const std::uint64_t native = integers != nullptr && integers->count(l->id) != 0 ? 1 : 0;
        const std::uint64_t entry = (std::uint64_t{8 * k} << 32) | (slot << 1) | native;
        for (std::size_t b = 0; b < 8; ++b) bytes.push_back(static_cast<char>(entry >> (8 * b)));
      }
      DataId id = c.module.declare_data(fmt::format("__literal_table_{}", c.literal_tables.size()));
      c.module.define_data(id, bytes);
      c.literal_tables.emplace(&s, id);
    }
  }
}

// The words of the variable items from the frame into the literal's data,
// one loop over its table; the temporaries whose values are in registers
// and the locals kept in registers are stored after it.
void Translator::copy_frame_items(const MirStatement& s, const x86::Gp& at) {
  const auto& elements = s.get_if<mir::List>()->elements;
  const DataId table = ctx_.compiler.literal_tables.at(&s);
  const std::uint64_t base = ctx_.compiler.module.data_address(table);
  const std::size_t entries = ctx_.compiler.module.data_bytes(table).size() / 8;
  x86::Gp next = b_.new_i64(), stop = b_.new_i64(), frame = b_.address_of(*locals_frame_);
  x86::Gp entry = b_.new_i64(), slot = b_.new_i64(), word = b_.new_i64();
  cc_.mov(next, asmjit::Imm(base));
  cc_.mov(stop, asmjit::Imm(base + 8 * entries));
  asmjit::Label loop = b_.new_block(), integer = b_.new_block(), place = b_.new_block();
  b_.switch_to(loop);
  cc_.mov(entry, x86::qword_ptr(next));
  cc_.mov(slot.r32(), entry.r32());
  cc_.shr(slot, 1);
  cc_.mov(word, x86::qword_ptr(frame, slot, 3));
  cc_.test(entry.r32(), 1);
  cc_.jnz(integer);
  b_.switch_to(place);
  cc_.shr(entry, 32);
  cc_.mov(x86::qword_ptr(at, entry), word);
  cc_.add(next, 8);
  cc_.cmp(next, stop);
  cc_.jb(loop);
  cold([&] {
    b_.switch_to(integer);
    cc_.mov(word, b_.f64_to_bits(b_.i64_to_f64(word)));
    cc_.jmp(place);
  });
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const auto* l = elements[k].get_if<mir::Local>();
    if (l != nullptr && (forwarded_[l->id] || !in_frame(l->id)))
      store_operand_word(at, k, elements[k]);
  }
}

Val Translator::translate_list(const MirStatement& s) {
  const auto& elements = s.get_if<mir::List>()->elements;
  if (elements.empty()) return Val::word(call_runtime(RuntimeFn::ListNew, {}));
  // The items' words go to one place, and one call makes the list of them.
  x86::Gp at;
  if (auto data = ctx_.compiler.literal_data.find(&s); data != ctx_.compiler.literal_data.end()) {
    // The words of the items that are not constants are stored in their
    // places in the data, one store each.
    at = b_.new_i64();
    cc_.mov(at, asmjit::Imm(ctx_.compiler.module.data_address(data->second)));
    const bool table = frame_mode() && ctx_.compiler.literal_tables.count(&s) != 0;
    if (table) copy_frame_items(s, at);
    for (std::size_t k = 0; k < elements.size() && !table; ++k) {
      if (elements[k].is<mir::Local>()) store_operand_word(at, k, elements[k]);
    }
  } else {
    // A short literal's words go to the argument area, one store each:
    // it needs no more registers than a short call.
    at = stream_arguments(elements);
  }
  // The items that no statement reads again: their cells may go.
  std::uint64_t taken = 0;
  for (std::size_t k = 0; k < elements.size() && k < 64; ++k) {
    const auto* l = elements[k].get_if<mir::Local>();
    if (l != nullptr && repr_[l->id] == Repr::Word && dead_after_read(l->id))
      taken |= std::uint64_t{1} << k;
  }
  return Val::word(
      call_runtime(RuntimeFn::ListMake, {at, asmjit::Imm(elements.size()), asmjit::Imm(taken)}));
}

}  // namespace kest::jit
