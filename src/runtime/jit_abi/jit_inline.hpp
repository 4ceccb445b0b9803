// What compiled code needs to read and change list items without calling
// the runtime: where cells live, and how a list value lays out its items.
//
// A list cell's payload is a Value; a list Value points to its shared
// sequence, whose item vector is a begin, an end and an end-of-room pointer
// to Values of `value_size` bytes each. Items may be changed in place only
// while the sequence has one holder. The layout is not the language's to
// promise, so it is confirmed on the running build by looking at real
// values; when any part of it differs, `usable` is false and compiled code
// calls the runtime for every item.
#pragma once

#include <cstdint>

namespace kest {

struct InlineListLayout {
  bool usable = false;
  std::uint64_t region_base = 0;  // the cell range (see CellRegion)
  unsigned region_shift = 0;      // its size is 1 << region_shift bytes
  std::uint32_t value_size = 0;
  std::uint32_t value_kind_offset = 0;     // the kind byte of a Value
  std::uint32_t value_payload_offset = 0;  // a number's bits, a list's sequence
  std::uint8_t number_kind = 0;            // the kind byte of a number
  std::uint32_t refs_offset = 0;           // the sequence's 32-bit holder count
  // The sequence's begin pointer; the end and the end of the room follow.
  std::uint32_t items_offset = 0;
};

// Confirmed once, on first use (which makes the cell arena).
const InlineListLayout& inline_list_layout() noexcept;

}  // namespace kest
