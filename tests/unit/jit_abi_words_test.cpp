// JitValue words: the bit layout, encoding, and safe decoding of words that
// name no live cell.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/value.hpp"

namespace kest {
namespace {

std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }
std::string debug(JitValue w) { return JitValue::decode(w).to_debug_string(); }
JitValue word(std::uint64_t bits) { return JitValue(bits); }
Value list_of(std::initializer_list<double> xs) {
  ValueList items;
  for (double x : xs) items.push_back(Value::number(x));
  return Value::list(std::move(items));
}

TEST(JitAbiWords, DecodeFixedWords) {
  struct Case {
    std::uint64_t bits;
    const char* expected;
  };
  const Case cases[] = {
      {0x7F00000000000000, "Unit"},
      {0x7F01000000000000, "Bool(false)"},
      {0x7F02000000000000, "Bool(true)"},
      {0x7F03000000000000, "Str(\"\")"},
      {0x7F04000000000000, "List([])"},
      {0x7F08000000000000, "Ok(Unit)"},
      {0x7F09000000000000, "Err(Unit)"},
      // Tags that are never written read as unit, whatever the pointer.
      {0x7F05000000001000, "Unit"},
      {0x7F06000000000000, "Unit"},
      {0x7F07123456789AB8, "Unit"},
      {0x7F0A000000000000, "Unit"},
      {0x7FFF000000000000, "Unit"},
      {0x7FF0000000000000, "Unit"},  // +infinity
      {0x7FF8000000000000, "Unit"},  // the positive quiet NaN
      {0x3FF8000000000000, "Number(1.5)"},
      {0x8000000000000000, "Number(-0.0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug(word(c.bits)), c.expected) << std::hex << c.bits;
}

TEST(JitAbiWords, EncodeScalars) {
  EXPECT_EQ(JitValue::encode(Value::number(1.5)).bits(), 0x3FF8000000000000u);
  EXPECT_EQ(JitValue::encode(Value::number(-0.0)).bits(), 0x8000000000000000u);
  EXPECT_TRUE(JitValue::encode(Value::number(-0.0)).is_number());
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(JitValue::encode(Value::number(inf)).bits(), 0x7FF0000000000000u);
  EXPECT_EQ(JitValue::encode(Value::boolean(true)).bits(), JitValue::kTrueBits);
  EXPECT_EQ(JitValue::encode(Value::boolean(false)).bits(), JitValue::kFalseBits);
  EXPECT_EQ(JitValue::encode(Value::unit()).bits(), JitValue::kUnitBits);
  EXPECT_EQ(JitValue::encode(Value::make_struct("P", {{"x", Value::number(1)}})).bits(),
            JitValue::kUnitBits);
  EXPECT_EQ(JitValue::encode(Value::variant("E", "V", {})).bits(), JitValue::kUnitBits);
  EXPECT_EQ(JitValue::encode(Value::fn({"x"}, nullptr, ScopeMap())).bits(), JitValue::kUnitBits);
}

TEST(JitAbiWords, NegativeNaNStaysANumber) {
  std::uint64_t nan_bits = 0xFFF8000000000000;
  Value v = JitValue::decode(word(nan_bits));
  ASSERT_TRUE(v.is_number());
  EXPECT_TRUE(std::isnan(v.num()));
  EXPECT_EQ(JitValue::encode(v).bits(), nan_bits);
}

// Numbers of 2^1009 and up carry the top byte 0x7F; whatever tag their bits
// spell, they must read safely (as unit) and never as a cell.
TEST(JitAbiWords, LargeNumbersWithTopByte7FReadAsUnit) {
  for (double d : {6.6e303, 7e303, 5.5e303, 1e304, 8.9e305, 1.7e308}) {
    JitValue w = JitValue::encode(Value::number(d));
    ASSERT_EQ(w.bits() >> 56, 0x7Fu) << d;
    EXPECT_EQ(debug(w), "Unit") << d;
  }
  EXPECT_EQ(bits_of(6.6e303) >> 48, 0x7F03u);  // the text tag
  EXPECT_EQ(bits_of(7e303) >> 48, 0x7F04u);    // the list tag
}

TEST(JitAbiWords, TextCellCountsBytes) {
  JitValue w = JitValue::encode(Value::str("héllo"));
  EXPECT_EQ(w.tag(), JitValue::kTagText);
  EXPECT_EQ(w.bits() >> 48, 0x7F03u);
  EXPECT_EQ(w.address() & 7, 0u);
  const Value* text = cells::find_text(w.address());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().size(), 6u);
  EXPECT_EQ(debug(w), "Str(\"héllo\")");
}

// A text word shares its text with the values read from it; growing the
// word's text in place never changes a value read before.
TEST(JitAbiWords, TextCellsShareAndCopyOnGrowth) {
  const Value original = Value::str("héllo");
  JitValue w = JitValue::encode(original);
  Value read = JitValue::decode(w);
  EXPECT_EQ(&read.text(), &original.text());
  Value* cell = cells::find_unshared_text(w.address());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(text_char_count(*cell), 5u);
  cells::append_text(*cell, "日本");
  EXPECT_EQ(read.text(), "héllo");
  EXPECT_EQ(original.text(), "héllo");
  EXPECT_EQ(text_char_count(*cell), 7u);
  EXPECT_EQ(JitValue::decode(w).text(), "héllo日本");
}

TEST(JitAbiWords, RoundTrips) {
  EXPECT_EQ(debug(JitValue::encode(Value::str(""))), "Str(\"\")");
  EXPECT_EQ(debug(JitValue::encode(list_of({1, 2}))), "List([Number(1.0), Number(2.0)])");
  EXPECT_EQ(debug(JitValue::encode(Value::ok(Value::str("a")))), "Ok(Str(\"a\"))");
  EXPECT_EQ(debug(JitValue::encode(Value::err(Value::number(3)))), "Err(Number(3.0))");
  // A struct inside a list keeps its form: lists hold values, not words.
  ValueList items;
  items.push_back(Value::make_struct("P", {}));
  EXPECT_EQ(JitValue::decode(JitValue::encode(Value::list(std::move(items)))).items()[0].kind(),
            ValueKind::Struct);
}

TEST(JitAbiWords, EachEncodingMakesANewCell) {
  Value text = Value::str("same");
  EXPECT_NE(JitValue::encode(text), JitValue::encode(text));
  Value list = list_of({1});
  EXPECT_NE(JitValue::encode(list), JitValue::encode(list));
}

TEST(JitAbiWords, DecodeSharesTheListAndCopiesNothingBack) {
  JitValue w = JitValue::encode(list_of({1, 2, 3}));
  Value before = JitValue::decode(w);
  Value* cell = cells::find_value(CellKind::List, w.address());
  ASSERT_NE(cell, nullptr);
  cell->items_mut().push_back(Value::number(4));  // what list_push does
  EXPECT_EQ(JitValue::decode(w).items().size(), 4u);
  EXPECT_EQ(before.items().size(), 3u);
}

TEST(JitAbiWords, PointersThatAreNotLiveCellsReadAsUnit) {
  JitValue text = JitValue::encode(Value::str("abc"));
  JitValue list = JitValue::encode(list_of({1}));
  auto foreign = std::make_unique<std::uint64_t[]>(4);
  auto foreign_address = reinterpret_cast<std::uintptr_t>(foreign.get());
  const std::uint64_t cases[] = {
      // Right address, wrong kind.
      JitValue::tagged(JitValue::kTagList, text.address()).bits(),
      JitValue::tagged(JitValue::kTagOk, text.address()).bits(),
      JitValue::tagged(JitValue::kTagText, list.address()).bits(),
      // Inside a slab but not at a cell's payload.
      JitValue::tagged(JitValue::kTagText, text.address() + 8).bits(),
      JitValue::tagged(JitValue::kTagText, text.address() - 8).bits(),
      // Misaligned (only reachable through a number's bits).
      (0x7F03ULL << 48) | (text.address() + 1),
      // Heap memory that is not ours, and small addresses.
      JitValue::tagged(JitValue::kTagText, foreign_address).bits(),
      JitValue::tagged(JitValue::kTagList, foreign_address).bits(),
      JitValue::tagged(JitValue::kTagErr, 0x1000).bits(),
      0x7F04FFFFFFFFFFF8,
  };
  for (std::uint64_t bits : cases) EXPECT_EQ(debug(word(bits)), "Unit") << std::hex << bits;
}

TEST(JitAbiWords, ConstantTextsArePinned) {
  CellStats before = cells::stats();
  JitValue w = make_constant_text("const");
  EXPECT_EQ(cells::stats().pinned, before.pinned + 1);
  EXPECT_EQ(debug(w), "Str(\"const\")");
  EXPECT_FALSE(cells::free_cell(CellKind::Text, w.address()));
}

}  // namespace
}  // namespace kest
