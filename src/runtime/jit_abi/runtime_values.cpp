// Raw memory, the fatal stop, texts, lists and structs for compiled code.
#include <fmt/format.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "host/utf8.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_guard.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/runtime_support.hpp"
#include "runtime/profiler.hpp"

namespace kest {
namespace {

// The live list cell that a list word names, or null.
Value* list_cell(Word w) {
  JitValue word(w);
  if (word.is_number() || word.tag() != JitValue::kTagList || word.address() == 0) return nullptr;
  return cells::find_value(CellKind::List, word.address());
}

// Saturating: fractions cut off, NaN and negatives 0, 2^64 and above the maximum.
std::uint64_t saturating_index(double d) {
  if (!(d > 0)) return 0;
  if (d >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(d);
}

// The word of a list item; only texts, lists, ok and error values need a cell.
Word word_of_item(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number:
      return JitValue::number(v.num()).bits();
    case ValueKind::Bool:
      return JitValue::boolean(v.truth()).bits();
    case ValueKind::Unit:
      return kUnitWord;
    default:
      return JitValue::encode_held(v).bits();
  }
}

// The value of a text or list cell whose last word `w` is, taken from the
// cell, which is freed; false for any other word, and for a cell that
// another word may name.
bool take_cell_value(JitValue w, Value& out) {
  if (w.is_number()) return false;
  if (w.tag() == JitValue::kTagText) return cells::take_value(CellKind::Text, w.address(), out);
  if (w.tag() == JitValue::kTagList) return cells::take_value(CellKind::List, w.address(), out);
  return false;
}

}  // namespace

std::string_view utf8_at(std::uint64_t address, std::uint64_t length) {
  if (address == 0 || length == 0) return {};
  std::string_view bytes(reinterpret_cast<const char*>(address), length);
  return is_valid_utf8(bytes) ? bytes : std::string_view();
}

std::uint64_t kest_alloc(std::uint64_t size) noexcept {
  constexpr std::uint64_t kLimit = (std::uint64_t{1} << 63) - 7;
  if (size >= kLimit) jit_fatal(fmt::format("memory allocation of {} bytes is too large", size));
  // malloc aligns to at least 16 bytes; a zero size still gets a unique block.
  return reinterpret_cast<std::uintptr_t>(std::malloc(size == 0 ? 1 : size));
}

Word kest_free(std::uint64_t cell) noexcept {
  if (cell != 0) cells::free_cell(CellKind::Box, cell & JitValue::kPointerMask);
  return kUnitWord;
}

Word kest_panic(Word a) noexcept {
  std::string message = guarded([&] { return "JIT panic: " + decode_word(a).to_display_string(); });
  jit_fatal(message);
}

Word kest_str_new(std::uint64_t bytes, std::uint64_t length) noexcept {
  cells::safe_point();
  return guarded([&] {
    std::string_view text = bytes == 0 ? std::string_view() : utf8_at(bytes, length);
    return JitValue::tagged(JitValue::kTagText, cells::new_text(text)).bits();
  });
}

Word kest_str_len(Word a) noexcept {
  return guarded([&] {
    // Read in place: neither the text nor the list is copied.
    // A text's count is remembered by the text after the first time.
    double n = 0;
    if (const Value* text = text_value_of_word(a)) n = static_cast<double>(text_char_count(*text));
    if (const Value* cell = list_cell(a)) n = static_cast<double>(cell->items().size());
    return JitValue::number(n).bits();
  });
}

Word kest_str_concat(Word a, Word b) noexcept {
  cells::safe_point(a, b);
  return guarded([&] {
    std::string_view head;
    if (text_of_word(a, head)) return append_display(head, b);
    return append_display(decode_word(a).to_display_string(), b);
  });
}

Word kest_str_eq(Word a, Word b) noexcept {
  return guarded([&] {
    Value left = decode_word(a);
    Value right = decode_word(b);
    return truth_word(left.is_str() && right.is_str() && left.text() == right.text());
  });
}

Word kest_list_new() noexcept {
  cells::safe_point();
  return guarded([&] {
    return JitValue::tagged(JitValue::kTagList,
                            cells::new_value(CellKind::List, Value::list(ValueList{})))
        .bits();
  });
}

Word kest_list_make(std::uint64_t items, std::uint64_t count, std::uint64_t taken) noexcept {
  // The words wait in the caller's argument area or data: they are roots.
  const auto* words = reinterpret_cast<const Word*>(items);
  cells::safe_point(words, count);
  return guarded([&] {
    // One allocation for the items, however many there are.
    ValueList values;
    values.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      Value item;
      const bool last_read = i < 64 && (taken >> i & 1) != 0;
      if (!last_read || !take_cell_value(JitValue(words[i]), item)) item = value_of_word(words[i]);
      values.push_back(std::move(item));
    }
    return JitValue::tagged(JitValue::kTagList,
                            cells::new_value(CellKind::List, Value::list(std::move(values))))
        .bits();
  });
}

Word kest_list_push(Word list, Word x) noexcept {
  return guarded([&] {
    // The common push, a text constant onto a list, visits the arena once.
    const JitValue word(list), pushed(x);
    const bool is_list = !word.is_number() && word.tag() == JitValue::kTagList;
    const bool is_text = !pushed.is_number() && pushed.tag() == JitValue::kTagText;
    const Value* constant = nullptr;
    Value* cell =
        is_list && word.address() != 0
            ? cells::find_push_cells(word.address(), is_text ? pushed.address() : 0, constant)
            : nullptr;
    if (cell == nullptr) {
      // Only a push that makes a list is a safe point, before it reads the
      // item.
      cells::safe_point(list, x);
    }
    Value item = constant != nullptr ? *constant : decode_word(x);
    if (cell != nullptr) {
      ValueList& items = cell->items_mut(1);
      const std::size_t capacity = items.capacity();
      push_item(items, std::move(item));
      // Counted when the items grow, as compiled code fills the room left.
      if (items.capacity() != capacity) {
        cells::note_growth((items.capacity() - capacity) * sizeof(Value));
      }
      return list;
    }
    ValueList items;
    items.push_back(std::move(item));
    return JitValue::tagged(JitValue::kTagList,
                            cells::new_value(CellKind::List, Value::list(std::move(items))))
        .bits();
  });
}

Word kest_list_get(Word list, Word index) noexcept {
  // The item read may be a text or list that needs a cell of its own.
  cells::safe_point(list);
  // No value is made for the index or a missing item: the common read is
  // a number out of a list of numbers.
  return guarded([&] {
    const JitValue i(index);
    const Value* cell = i.is_number() ? list_cell(list) : nullptr;
    if (cell == nullptr) return JitValue::empty_text().bits();
    const std::uint64_t at = saturating_index(i.as_double());
    if (at >= cell->items().size()) return JitValue::empty_text().bits();
    return word_of_item(cell->items()[at]);
  });
}

Word kest_list_get_path(Word list, Word first, Word second, Word third,
                        std::uint64_t count) noexcept {
  cells::safe_point(list);
  return guarded([&] {
    // Each step reads as kest_list_get does: an index that is no number, a
    // list that is none, or an index out of range gives the empty text.
    const Value* at = list_cell(list);
    const Word indexes[] = {first, second, third};
    for (std::uint64_t step = 0; step < count && step < 3; ++step) {
      const JitValue i(indexes[step]);
      if (!i.is_number() || at == nullptr || !at->is_list()) return JitValue::empty_text().bits();
      const std::uint64_t n = saturating_index(i.as_double());
      if (n >= at->items().size()) return JitValue::empty_text().bits();
      at = &at->items()[n];
    }
    return at == nullptr ? JitValue::empty_text().bits() : word_of_item(*at);
  });
}

Word kest_list_set_in_place(Word list, Word index, Word value) noexcept {
  return guarded([&]() -> Word {
    const JitValue word(list), i(index);
    if (word.is_number() || word.tag() != JitValue::kTagList || !i.is_number()) return 0;
    Value* cell = cells::find_unshared_list(word.address());
    if (cell == nullptr) return 0;
    // Read before the items change: the value may be this very list.
    Value item = decode_word(value);
    const std::uint64_t at = to_index(i.as_double());
    // Copies the items first when a value made from this cell still holds them.
    if (at < cell->items().size()) cell->items_mut()[at] = std::move(item);
    return list;
  });
}

Word kest_share(Word w) noexcept {
  const JitValue word(w);
  if (!word.is_number() && (word.tag() == JitValue::kTagList || word.tag() == JitValue::kTagText) &&
      word.address() != 0) {
    cells::mark_shared(word.address());
  }
  return w;
}

// Lists of fewer items are left to the next young collection, which frees
// them while their storage is still in the processor's caches, in a batch
// that costs less than freeing each at once; a longer list fills those
// caches alone before that collection comes.
constexpr std::size_t kDroppedListItems = 64;

Word kest_list_drop(Word list) noexcept {
  const JitValue word(list);
  if (word.is_number() || word.tag() != JitValue::kTagList || word.address() == 0) return kUnitWord;
  guarded([&] {
    const Value* value = cells::find_value(CellKind::List, word.address());
    if (value == nullptr || !value->is_list() || value->items().size() < kDroppedListItems) return 0;
    Value taken;  // freed on leaving
    cells::take_value(CellKind::List, word.address(), taken);
    return 0;
  });
  return kUnitWord;
}

Word kest_text_append_in_place(Word a, Word b) noexcept {
  const Word appended = guarded([&]() -> Word {
    const JitValue word(a);
    if (word.is_number() || word.tag() != JitValue::kTagText || a == b) return 0;
    Value* text = cells::find_unshared_text(word.address());
    if (text == nullptr) return 0;
    std::string_view tail;
    std::string shown;
    if (!text_of_word(b, tail)) {
      decode_word(b).fmt_display(shown);
      tail = shown;
    }
    // Past the limit the ordinary addition reports the failure.
    if (text->text().size() + tail.size() > kMaxTextBytes) return 0;
    cells::append_text(*text, tail);
    return a;
  });
  return appended != 0 ? appended : kest_add(a, b);
}

Word kest_box(std::uint64_t ok, Word value) noexcept {
  cells::safe_point(value);
  return guarded([&]() -> Word {
    // The profiler counts and times the builtin call itself.
    if (Profiler::timing()) return 0;
    Value inner = value_of_word(value);
    Value box = ok != 0 ? Value::ok(std::move(inner)) : Value::err(std::move(inner));
    return JitValue::tagged(ok != 0 ? JitValue::kTagOk : JitValue::kTagErr,
                            cells::new_value(CellKind::Box, std::move(box)))
        .bits();
  });
}

Word kest_list_len(Word list) noexcept {
  return guarded([&] {
    const Value* cell = list_cell(list);
    return cell == nullptr ? Word{0} : JitValue::number(cell->items().size()).bits();
  });
}

Word kest_struct_new(std::uint64_t name, std::uint64_t name_len, std::uint64_t values,
                     std::uint64_t count) noexcept {
  return guarded([&] {
    std::string_view type = utf8_at(name, name_len);
    ValueList args;
    if (values != 0) {
      args.reserve(count);
      const auto* words = reinterpret_cast<const Word*>(values);
      for (std::uint64_t i = 0; i < count; ++i) args.push_back(decode_word(words[i]));
    }
    JitInterpreterSlot::Access lock;
    std::vector<std::pair<std::string, Value>> fields;
    auto it = lock.interp().structs.find(type);
    if (it != lock.interp().structs.end()) {
      for (std::size_t i = 0; i < it->second.size() && i < args.size(); ++i)
        fields.emplace_back(it->second[i], std::move(args[i]));
    }
    // A struct has no word form: this is always the unit word.
    return encode_word(Value::make_struct(std::string(type), std::move(fields)));
  });
}

Word kest_struct_get(Word a, std::uint64_t /*name*/, std::uint64_t /*name_len*/) noexcept {
  // No word decodes to a struct, so there is never a field to read.
  return guarded([&] {
    decode_word(a);
    return kUnitWord;
  });
}

}  // namespace kest
