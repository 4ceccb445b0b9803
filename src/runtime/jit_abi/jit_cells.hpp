// The arena of cells that tagged words point to.
//
// Cells are 32-byte slots in 1 MiB slabs carved from one address range that
// is reserved when the arena is made and stays readable for the life of the
// process (slabs given back read as zeros). Each slot is an 8-byte header
// (magic, kind, flags) followed by the 24-byte payload whose address a word
// carries: a Value (the text of a text cell, the list of a list cell, the
// ok or error value of a box cell). A text cell shares its text with the
// values read from it, so reading a text word copies no bytes and the text
// keeps what positional reads learned of it. Whether an address
// names a live cell is an O(1) check that reads no memory outside the range:
// range, slot offset, then magic, live flag and kind.
//
// Cells are reclaimed by a conservative mark and sweep that runs only at safe
// points: the entry of a runtime function of compiled code, before it has
// read any cell (`safe_point`). There every word that compiled code still
// needs is in a call-saved register or in its frames on the stack, and the
// only others in flight are the runtime function's arguments, which the safe
// point names (the words of a builtin call's argument area among them). Not
// every runtime function is one: a push onto a live list is not, and a list
// literal's call names the words of its items (in a data object the scan
// does not read) as roots.
// Making a cell therefore never collects; once enough cells were made, it
// asks the next safe point to. A runtime function may thus hold pointers
// into any cell while it makes new ones.
//
// Marking reads every word of the script thread's registers and of its stack
// between the safe point and the base that the driver set. Cells hold Values,
// never words, so marking needs no tracing beyond the stack; and since no
// cell names another, a collection may sweep only the cells made since the
// last one (a minor collection) and treat those that survive as old, which
// only a full collection looks at again; a cell becomes old once three minor
// collections found it live, since a word that merely lingers on the stack
// after the cell's last use names it at one or two of them. Most cells die
// young, so their slots, and the storage their values held, are reused while
// they are still in the processor's caches.
//
// KEST_GC_STRESS=N in the environment asks for a full collection after every
// N cells made (1: at every safe point that follows a new cell).
//
// A list or text cell may be changed in place only while no more than one
// word names it. Compiled code marks such a cell shared whenever it copies a
// word of it to a second holder (another local, a call's argument, a result
// that hands back its argument); the mark is never removed.
//
// Locking: the thread that sets the stack base owns the arena until it clears
// it, and holds the arena's mutex for all that time; its own calls then take
// no lock at all, while any other thread's call waits for the mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/value.hpp"

namespace kest {

enum class CellKind : std::uint8_t { Text = 1, List = 2, Box = 3 };

// The address range of every cell; fixed once the arena exists. Compiled
// code checks a word against it before reading a cell's header.
struct CellRegion {
  std::uint64_t base = 0;
  std::uint64_t bytes = 0;
};

// A cell's header: a 32-bit magic, the kind, the flags; the payload follows.
inline constexpr std::uint32_t kCellMagic = 0x4C4C4543;  // "CELL"
inline constexpr std::uint64_t kCellHeaderSize = 8;
inline constexpr std::uint64_t kCellKindOffset = 4;   // in the header
inline constexpr std::uint64_t kCellFlagsOffset = 5;  // in the header
inline constexpr std::uint8_t kCellLive = 1;
inline constexpr std::uint8_t kCellShared = 8;
inline constexpr std::uint64_t kCellSize = 32;

struct CellStats {
  std::size_t live = 0;              // live cells, pinned ones included
  std::size_t pinned = 0;            // cells that are never reclaimed
  std::size_t slabs = 0;             // slabs held
  std::size_t collections = 0;       // collections run so far, minor ones included
  std::size_t full_collections = 0;  // those that looked at every cell
};

namespace cells {

// New cells; the address returned is the payload's. Out of memory is fatal.
std::uint64_t new_text(std::string_view text) noexcept;
// A text cell holding head followed by tail, copied once.
std::uint64_t new_text_joined(std::string_view head, std::string_view tail) noexcept;
// A text cell sharing the text of a `Str` value.
std::uint64_t new_text_value(const Value& text) noexcept;
std::uint64_t new_value(CellKind kind, Value v) noexcept;  // List or Box
// A new List or Box cell for a value that another holder keeps as well (a
// list's item, a global): its storage goes on living there once the cell dies.
std::uint64_t new_held_value(CellKind kind, const Value& v) noexcept;
// A text or box cell for a value that another holder keeps as well (a list's
// item, a global): the cell made for the same object lately when that cell
// still holds it, marked shared since two words name it from now on;
// otherwise a new cell. A value read again and again thus makes no cells.
std::uint64_t cell_of_held(CellKind kind, const Value& v) noexcept;
// Counts bytes that a cell took on after it was made (a list grown in place)
// towards the next collection.
void note_growth(std::size_t bytes) noexcept;
// Counts towards the next collection the storage below `v` (nested lists,
// texts, boxes, at any depth) that `v` alone holds, beyond what making a cell
// of it counts; for a value about to become a cell's, such as a builtin's
// result. Storage shared with another holder is counted by that holder, so
// the walk costs no more than making the owned storage did.
void note_owned_payload(const Value& v) noexcept;
// Makes a live cell permanent.
void pin(std::uint64_t address) noexcept;

// The value of the pinned text cell at the address, made when it was pinned,
// or null for any other address.
const Value* constant_text(std::uint64_t address) noexcept;

// The payload of the live cell of that kind at the address, or null.
const Value* find_text(std::uint64_t address) noexcept;  // the cell's `Str`
Value* find_value(CellKind kind, std::uint64_t address) noexcept;

// For a push: the list of the live list cell at `list` (null when there is
// none) and, when `item` names a pinned text cell, its value in `constant`
// (else null). One visit to the arena for both.
Value* find_push_cells(std::uint64_t list, std::uint64_t item, const Value*& constant) noexcept;

// The list of the live list cell at the address when no word but the
// caller's may name it (not marked shared), or null.
Value* find_unshared_list(std::uint64_t address) noexcept;
// Likewise the text of a text cell, which must not be pinned either.
Value* find_unshared_text(std::uint64_t address) noexcept;
// Appends to the text of such a cell: in place, growing its bytes
// geometrically, when no value read from the cell still holds the text;
// otherwise into a copy that the cell then holds alone. A tail read from
// another cell that shares the text is therefore never overwritten.
void append_text(Value& text, std::string_view tail) noexcept;
// Marks the live list or text cell at the address shared; anything else is
// left alone.
void mark_shared(std::uint64_t address) noexcept;

// Moves the value of the live text or list cell of that kind at the address
// to `out` and frees the cell, when the cell is neither shared nor pinned;
// false (and nothing changes) otherwise. For the last word of a cell.
bool take_value(CellKind kind, std::uint64_t address, Value& out) noexcept;
// Frees a live, unpinned cell of that kind; false when there is none there.
bool free_cell(CellKind kind, std::uint64_t address) noexcept;

// Runs a full collection now when a stack base is set on this thread;
// otherwise does nothing. The caller must hold no pointer into a cell that
// only it names. Reclamation is otherwise automatic, at safe points.
void collect() noexcept;

namespace detail {
// Part of the arena: set once a collection is due, cleared by the collection.
extern std::atomic<bool> collection_due;
void collect_at_safe_point(const std::uint64_t* roots, std::size_t count) noexcept;
}  // namespace detail

// A safe point: runs a due collection, keeping the cells that the `count`
// words at `roots` name (the caller's arguments) as well as those named from
// the stack. Call it before reading any cell; it costs one flag test when no
// collection is due.
inline void safe_point(const std::uint64_t* roots, std::size_t count) noexcept {
  if (detail::collection_due.load(std::memory_order_relaxed)) [[unlikely]]
    detail::collect_at_safe_point(roots, count);
}
template <class... Words>
inline void safe_point(Words... words) noexcept {
  if (detail::collection_due.load(std::memory_order_relaxed)) [[unlikely]] {
    const std::uint64_t roots[] = {static_cast<std::uint64_t>(words)..., 0};
    detail::collect_at_safe_point(roots, sizeof...(Words));
  }
}

CellStats stats() noexcept;
CellRegion region() noexcept;

// The stack range to scan: set while compiled code may run on this thread,
// which owns the arena until it clears the base. False, and nothing changes,
// when this thread set a base already; another thread's call waits until the
// owner clears its base.
bool set_stack_base(const void* base) noexcept;
void clear_stack_base() noexcept;

}  // namespace cells
}  // namespace kest
