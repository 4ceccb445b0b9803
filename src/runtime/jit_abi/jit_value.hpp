// The 64-bit word in which compiled code holds every value.
//
// A word whose top byte is not 0x7F is a number: the bits of its double. A
// word whose top byte is 0x7F is tagged: bits 48-55 give the kind, bits 0-47
// the address of a cell of the word arena (see jit_cells.hpp). Words are read
// defensively: a tagged word whose address does not name a live cell of the
// right kind reads as unit, so a number that happens to carry the top byte
// 0x7F can never be taken for a pointer.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "runtime/value.hpp"

namespace kest {

class JitValue {
 public:
  static constexpr std::uint64_t kUnitBits = 0x7F00'0000'0000'0000ULL;
  static constexpr std::uint64_t kFalseBits = 0x7F01'0000'0000'0000ULL;
  static constexpr std::uint64_t kTrueBits = 0x7F02'0000'0000'0000ULL;
  static constexpr std::uint8_t kTagUnit = 0;
  static constexpr std::uint8_t kTagFalse = 1;
  static constexpr std::uint8_t kTagTrue = 2;
  static constexpr std::uint8_t kTagText = 3;
  static constexpr std::uint8_t kTagList = 4;
  static constexpr std::uint8_t kTagOk = 8;
  static constexpr std::uint8_t kTagErr = 9;
  static constexpr std::uint64_t kTopByte = 0x7F;
  // Bits of the address kept in a tagged word.
  static constexpr std::uint64_t kPointerMask = 0x0000'FFFF'FFFF'FFF8ULL;

  constexpr JitValue() = default;
  constexpr explicit JitValue(std::uint64_t bits) : bits_(bits) {}

  static constexpr JitValue unit() { return JitValue(kUnitBits); }
  static constexpr JitValue boolean(bool b) { return JitValue(b ? kTrueBits : kFalseBits); }
  static constexpr JitValue number(double d) { return JitValue(std::bit_cast<std::uint64_t>(d)); }
  static constexpr JitValue tagged(std::uint8_t tag, std::uint64_t address) {
    return JitValue((kTopByte << 56) | (std::uint64_t{tag} << 48) | (address & kPointerMask));
  }
  // The empty text: a text word without a cell, so making one allocates nothing.
  static constexpr JitValue empty_text() { return tagged(kTagText, 0); }

  constexpr std::uint64_t bits() const { return bits_; }
  constexpr bool is_number() const { return (bits_ >> 56) != kTopByte; }
  constexpr double as_double() const { return std::bit_cast<double>(bits_); }
  // Tag and address of a tagged word; meaningless for numbers.
  constexpr std::uint8_t tag() const { return static_cast<std::uint8_t>(bits_ >> 48); }
  constexpr std::uint64_t address() const { return bits_ & 0x0000'FFFF'FFFF'FFFFULL; }

  // A new word for the value; texts, lists, ok and error values get a new cell.
  // Functions, structs and variants have no word form and give unit. Never
  // throws: running out of memory ends the process.
  static JitValue encode(const Value& v) noexcept;
  // The same for a value that another holder keeps (a list's item, a
  // global): the cell made for a text or box lately is given again while it
  // still holds it (see cells::cell_of_held).
  static JitValue encode_held(const Value& v) noexcept;
  // A new value read from the word; the word and its cell stay as they were.
  static Value decode(JitValue w) noexcept;

  friend constexpr bool operator==(JitValue, JitValue) = default;

 private:
  std::uint64_t bits_ = kUnitBits;
};

// A text word whose cell is pinned: it is never reclaimed, so the code
// generator can make one per text constant at compile time and embed the word.
JitValue make_constant_text(std::string_view text) noexcept;

}  // namespace kest
