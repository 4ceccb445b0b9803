// The arena of cells that tagged words point to.
//
// Cells are 32-byte slots in 1 MiB slabs aligned to their size. Each slot is
// an 8-byte header (magic, kind, flags) followed by the 24-byte payload whose
// address a word carries: a text record (capacity, bytes, length), or a Value
// (the list of a list cell, the inner value of an ok or error cell). Whether
// an address names a live cell is an O(1) check: alignment, membership of its
// slab in the registry, slot offset, magic, live flag and kind.
//
// Cells are reclaimed by a conservative mark and sweep: while compiled code
// runs (a stack base is set), an allocation that finds enough cells made
// since the last collection first marks every cell named by a word in the
// script thread's registers or on its stack between the current position and
// the base, then frees every unmarked cell that is not pinned. Cells hold
// Values, never words, so marking needs no tracing beyond the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/value.hpp"

namespace kest {

enum class CellKind : std::uint8_t { Text = 1, List = 2, Box = 3 };

// The payload of a text cell, as a word's address names it.
struct TextRecord {
  std::uint64_t capacity;
  char* bytes;  // owned; null when the text is empty
  std::uint64_t length;
  std::string_view view() const { return {bytes, static_cast<std::size_t>(length)}; }
};

struct CellStats {
  std::size_t live = 0;         // live cells, pinned ones included
  std::size_t pinned = 0;       // cells that are never reclaimed
  std::size_t slabs = 0;        // slabs held
  std::size_t collections = 0;  // collections run so far
};

namespace cells {

// New cells; the address returned is the payload's. Out of memory is fatal.
std::uint64_t new_text(std::string_view text) noexcept;
// A text cell holding head followed by tail, copied once.
std::uint64_t new_text_joined(std::string_view head, std::string_view tail) noexcept;
std::uint64_t new_value(CellKind kind, Value v) noexcept;  // List or Box
// Counts bytes that a cell took on after it was made (a list grown in place)
// towards the next collection.
void note_growth(std::size_t bytes) noexcept;
// Makes a live cell permanent.
void pin(std::uint64_t address) noexcept;

// The payload of the live cell of that kind at the address, or null.
const TextRecord* find_text(std::uint64_t address) noexcept;
Value* find_value(CellKind kind, std::uint64_t address) noexcept;

// Frees a live, unpinned cell of that kind; false when there is none there.
bool free_cell(CellKind kind, std::uint64_t address) noexcept;

// Runs a collection now when a stack base is set on this thread; otherwise
// does nothing. Reclamation is otherwise automatic.
void collect() noexcept;

CellStats stats() noexcept;

// The stack range to scan: set while compiled code may run on this thread.
// False, and nothing changes, when a base is set already.
bool set_stack_base(const void* base) noexcept;
void clear_stack_base() noexcept;

}  // namespace cells
}  // namespace kest
