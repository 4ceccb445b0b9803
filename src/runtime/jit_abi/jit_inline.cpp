/*
 * Checks, on the running build, that cells and list values lay out as compiled code's inline item
 * reads expect, by building real values and reading their bytes. `probe` fills the layout field by
 * field and returns at the first mismatch, leaving `usable` false so compiled code calls the
 * runtime instead; `inline_list_layout` runs it once and keeps the result.
 */
#include "runtime/jit_abi/jit_inline.hpp"

#include <bit>
#include <cstring>

#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/value.hpp"

namespace kest {
namespace {

template <class T>
T read_at(std::uintptr_t address) {
  T out;
  // memcpy reads raw bytes at any alignment without breaking aliasing rules.
  std::memcpy(&out, reinterpret_cast<const void*>(address), sizeof out);
  return out;
}

std::uintptr_t address_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Reads the bytes of real values and keeps the layout only when every
// expectation holds.
InlineListLayout probe() {
  InlineListLayout layout;
  const CellRegion region = cells::region();
  // A power-of-two size lets compiled code test a word with one shift; a 2^30-byte range gives a
  // shift of 30.
  if (!std::has_single_bit(region.bytes)) return layout;
  layout.region_base = region.base;
  layout.region_shift = static_cast<unsigned>(std::countr_zero(region.bytes));
  if (sizeof(Value) != 16) return layout;
  layout.value_size = 16;
  layout.value_kind_offset = 0;
  layout.value_payload_offset = 8;

  const Value number = Value::number(1.5);
  const auto n = address_of(&number);
  if (read_at<std::uint8_t>(n) != static_cast<std::uint8_t>(ValueKind::Number)) return layout;
  if (read_at<double>(n + 8) != 1.5) return layout;
  layout.number_kind = static_cast<std::uint8_t>(ValueKind::Number);

  ValueList items;
  // Reserving more than the two items pushed makes the end and end-of-room pointers differ, so the
  // check below tells them apart.
  items.reserve(5);
  items.push_back(Value::number(2.5));
  items.push_back(Value::unit());
  const Value list = Value::list(std::move(items));
  const auto l = address_of(&list);
  if (read_at<std::uint8_t>(l) != static_cast<std::uint8_t>(ValueKind::List)) return layout;
  const auto sequence = read_at<std::uintptr_t>(l + 8);
  const auto vector = address_of(&list.items());
  if (vector < sequence || vector - sequence > 64) return layout;
  const auto begin = read_at<std::uintptr_t>(vector);
  const auto end = read_at<std::uintptr_t>(vector + 8);
  const auto room = read_at<std::uintptr_t>(vector + 16);
  if (begin != address_of(list.items().data()) || end != begin + 2 * sizeof(Value) ||
      room != begin + list.items().capacity() * sizeof(Value))
    return layout;
  if (read_at<std::uint8_t>(begin) != layout.number_kind || read_at<double>(begin + 8) != 2.5)
    return layout;
  layout.items_offset = static_cast<std::uint32_t>(vector - sequence);
  // A fresh sequence has one holder; copying the list must raise the count at offset 0 to 2.
  if (read_at<std::uint32_t>(sequence) != 1) return layout;
  {
    const Value second = list;
    if (read_at<std::uint32_t>(sequence) != 2) return layout;
  }
  layout.refs_offset = 0;
  layout.usable = true;
  return layout;
}

}  // namespace

const InlineListLayout& inline_list_layout() noexcept {
  // The static is initialised once, even when several threads call this at the same time.
  static const InlineListLayout layout = probe();
  return layout;
}

}  // namespace kest
