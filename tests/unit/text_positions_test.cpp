// Character counts and positions that texts remember agree with a plain walk
// through the text, in any order of reading, for well-formed and ill-formed
// texts, and are forgotten when a text changes in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "host/utf8.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/text_pieces.hpp"
#include "runtime/text_positions.hpp"
#include "syntax/parser.hpp"
#include "syntax/text_forms.hpp"

namespace kest {
namespace {

// The byte offset of every character as the decoder reads them, then the size.
std::vector<std::size_t> starts_of(std::string_view text) {
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  char32_t c = 0;
  for (starts.push_back(0); next_code_point(text, pos, c);) starts.push_back(pos);
  return starts;
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Empty, ASCII, two-, three- and four-byte characters, mixed, and ill-formed
// bytes (lone leads and continuations, cut sequences, surrogates, overlong
// forms), short, around the counter's blocks of sixteen bytes, and longer
// than many strides of the position table.
std::vector<std::string> texts() {
  std::string mixed_bad = repeated("ab日é𝄞", 30);
  mixed_bad.insert(7, "\xC3");
  mixed_bad.insert(200, "\x80\x80");
  mixed_bad += "\xF0\x9F\x8E";
  return {"",
          "a",
          "hello, world",
          repeated("hello world, ", 30),
          repeated("hello wörld, ", 400),
          "héllo",
          repeated("éü", 150),
          repeated("日本語", 100),
          repeated("𝄞🎵", 90),
          repeated("ab日é𝄞", 60),
          repeated("a", 63) + "é" + repeated("b", 64),
          "\xFF",
          "a\x80"
          "b",
          "\xE6\x97",
          "\xED\xA0\x80z",
          "\xC0\xAF",
          mixed_bad,
          // Around one block of sixteen bytes, a character cut at its end.
          repeated("日", 5),
          "a" + repeated("é", 7) + "\xC3",
          repeated("é", 8) + "z",
          repeated("é", 15) + "日",
          // Long enough that a counting lane sees more than 255 blocks.
          repeated("日本語", 2000),
          repeated("é", 3000) + "\xBF"};
}

TEST(TextPositions, CountsAndOffsetsMatchAPlainWalk) {
  for (const std::string& text : texts()) {
    SCOPED_TRACE(text);
    const std::vector<std::size_t> starts = starts_of(text);
    const std::size_t chars = starts.size() - 1;
    EXPECT_EQ(count_chars(text), chars);
    const Value v = Value::str(text);
    EXPECT_EQ(text_char_count(v), chars);
    // In order, backwards, and jumping about: the remembered position and the
    // table of offsets must give what the walk gives.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k <= chars + 2; ++k) order.push_back(k);
    for (std::size_t k = chars + 2; k-- > 0;) order.push_back(k);
    for (std::size_t k = 0; k <= chars + 2; ++k) order.push_back(k * 37 % (chars + 3));
    for (std::size_t k : order) {
      const std::size_t want = k < chars ? starts[k] : text.size();
      EXPECT_EQ(text_char_offset(v, k), want) << k;
      EXPECT_EQ(skip_chars(text, 0, k), want) << k;
    }
    EXPECT_EQ(text_char_offset(v, ~std::uint64_t{0}), text.size());
    for (std::size_t k : order) {
      if (k > chars) continue;
      EXPECT_EQ(text_chars_before(v, starts[k]), k) << k;
    }
  }
}

TEST(TextPositions, ForgottenWhenTheTextChangesInPlace) {
  Value v = Value::str(repeated("abc", 50));
  EXPECT_EQ(text_char_count(v), 150u);
  EXPECT_EQ(text_char_offset(v, 149), 149u);
  std::string* own = v.unique_text();
  ASSERT_NE(own, nullptr);
  *own += repeated("日é", 40);
  EXPECT_EQ(text_char_count(v), 230u);
  EXPECT_EQ(text_char_offset(v, 151), 150u + 3u);
  EXPECT_EQ(text_chars_before(v, 150 + 5 * 4), 158u);
  own = v.unique_text();
  own->erase(10);
  EXPECT_EQ(text_char_count(v), 10u);
  EXPECT_EQ(text_char_offset(v, 20), 10u);

  // A shared text is never changed in place, so what it remembers stays true.
  Value shared = v;
  EXPECT_EQ(v.unique_text(), nullptr);
  EXPECT_EQ(text_char_count(shared), 10u);
}

// Pieces of a text: the whole text and the one-byte pieces of long texts
// are shared, and a shared piece is never changed in place.
TEST(TextPositions, PiecesAreSharedButNeverChangedThrough) {
  const Value text = Value::str(repeated("ab", 4096));
  Value a = text_piece(text, 2, 3);
  const Value again = text_piece(text, 4, 5);
  EXPECT_EQ(a.text(), "a");
  EXPECT_EQ(&a.text(), &again.text());
  EXPECT_EQ(a.unique_text(), nullptr);
  EXPECT_EQ(&text_piece(text, 0, ~std::size_t{0}).text(), &text.text());
  EXPECT_EQ(text_piece(text, 5, 5).text(), "");
  EXPECT_EQ(text_piece(text, 8191, 8192).text(), "b");
  EXPECT_EQ(text_piece(Value::str("héllo"), 1, 3).text(), "é");
  Value short_piece = text_piece(Value::str("hello"), 1, 2);
  EXPECT_EQ(short_piece.text(), "e");
  EXPECT_NE(short_piece.unique_text(), nullptr);
}

// Pieces of two to four bytes of a long text are shared by their bytes: every
// piece of a text of many different characters reads back as its own bytes,
// however the pieces fall on the slots that keep them.
TEST(TextPositions, ShortPiecesAreSharedByTheirBytes) {
  std::string all;
  for (char32_t c = 0xA0; c < 0x2A0; ++c) append_utf8(all, c);
  all += repeated("日本𝄞", 400);  // long enough to keep pieces
  const Value text = Value::str(all);
  const std::vector<std::size_t> starts = starts_of(all);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      Value piece = text_piece(text, starts[i], starts[i + 1]);
      ASSERT_EQ(piece.text(), all.substr(starts[i], starts[i + 1] - starts[i])) << i;
      EXPECT_EQ(piece.unique_text(), nullptr);
    }
  }
  const Value first = text_piece(text, all.size() - 4, all.size());
  EXPECT_EQ(first.text(), "𝄞");
  EXPECT_EQ(&text_piece(text, all.size() - 4, all.size()).text(), &first.text());
  EXPECT_EQ(text_piece(text, 0, 5).text(), all.substr(0, 5));
  EXPECT_NE(text_piece(text, 0, 5).unique_text(), nullptr);
}

// Indexing a text through the interpreter gives each character, ill-formed
// bytes as U+FFFD, and fails past the end with the usual message.
TEST(TextPositions, IndexingMatchesAPlainWalk) {
  ParseResult parsed = parse_source("bind start = s[i]");
  ASSERT_TRUE(parsed.ok());
  Interpreter in(&builtins::library());
  ASSERT_FALSE(in.register_program(parsed.items));
  const Expr* entry = in.bindings.find("start");
  ASSERT_NE(entry, nullptr);
  for (const std::string& text : texts()) {
    SCOPED_TRACE(text);
    const std::vector<std::size_t> starts = starts_of(text);
    const std::size_t chars = starts.size() - 1;
    ScopeMap scope;
    scope.insert("s", Value::str(text));
    auto read = [&](std::size_t k) {
      scope.insert("i", Value::number(static_cast<double>(k)));
      return in.eval(*entry, scope);
    };
    for (std::size_t k = chars; k-- > 0;) {
      std::size_t pos = starts[k];
      char32_t c = 0;
      next_code_point(text, pos, c);
      std::string want;
      append_utf8(want, c);
      EvalResult r = read(k);
      ASSERT_TRUE(r.ok()) << k;
      EXPECT_EQ(r.value().text(), want) << k;
    }
    EvalResult past = read(chars);
    ASSERT_TRUE(past.is_flow());
    EXPECT_EQ(past.flow().message, "index " + std::to_string(chars) + " out of bounds");
  }
}

}  // namespace
}  // namespace kest
