// Keyword lookup, token comparison, token debug forms and UTF-8 encoding.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "syntax/text_forms.hpp"
#include "syntax/token.hpp"

namespace kest {
namespace {

// One entry of the keyword table: the word, its token kind, and a truth value that only Bool rows
// use.
struct Row {
  std::string_view word;
  TokenKind kind;
  bool truth;
};

// The rows come straight from the included table, so adding a row there adds a case to the first
// test.
constexpr Row kTable[] = {
#include "syntax/keyword_table.inc"
};

TEST(KeywordsTest, EveryTableWordLexesAsItsOwnToken) {
  // seen catches a word listed twice, and kinds collects the distinct kinds so their count can be
  // checked after the loop.
  std::set<std::string_view> seen;
  std::set<TokenKind> kinds;
  for (const Row& row : kTable) {
    EXPECT_TRUE(seen.insert(row.word).second) << "listed twice: " << row.word;
    kinds.insert(row.kind);
    // Bool rows must also match the truth flag, so they are compared against a boolean token;
    // every other row needs only its kind.
    Token expected =
        row.kind == TokenKind::Bool ? Token::boolean(row.truth) : Token::simple(row.kind);
    EXPECT_EQ(keyword_token(row.word), expected) << row.word;
    // A lone keyword must lex as exactly two tokens, the keyword and the end token, which shows
    // that the lexer and keyword_token agree.
    std::vector<Token> tokens = tokenize(row.word);
    ASSERT_EQ(tokens.size(), 2u) << row.word;
    EXPECT_EQ(tokens[0], expected) << row.word;
  }
  // Both counts pin the table's size, so adding or removing a row or a kind must change them.
  EXPECT_EQ(seen.size(), 544u);
  EXPECT_EQ(kinds.size(), 41u);  // 40 keyword kinds and Bool
}

// Lookup is an exact byte match: other letter cases, a word that is only the start of a keyword
// such as "の", the empty string and a decomposed spelling all stay identifiers carrying their own
// text.
TEST(KeywordsTest, Lookup) {
  struct Case {
    std::string_view word;
    Token token;
  };
  const Case cases[] = {
      {"bind", Token::simple(TokenKind::Bind)},
      {"ผูก", Token::simple(TokenKind::Bind)},
      {"связать", Token::simple(TokenKind::Bind)},
      {"玄枢", Token::simple(TokenKind::Bind)},
      {"verdadeiro", Token::boolean(true)},
      {"verdadero", Token::boolean(true)},
      {"falso", Token::boolean(false)},
      {"の中", Token::simple(TokenKind::In)},
      {"asm", Token::simple(TokenKind::Asm)},
      {"단", Token::simple(TokenKind::Where)},
      {"print", Token::with_text(TokenKind::Ident, "print")},
      {"Bind", Token::with_text(TokenKind::Ident, "Bind")},
      {"BIND", Token::with_text(TokenKind::Ident, "BIND")},
      {"の", Token::with_text(TokenKind::Ident, "の")},
      {"", Token::with_text(TokenKind::Ident, "")},
      {"se\xCC\x81", Token::with_text(TokenKind::Ident, "se\xCC\x81")},  // decomposed accent
  };
  for (const Case& c : cases) EXPECT_EQ(keyword_token(c.word), c.token) << c.word;
}

TEST(KeywordsTest, EnglishNames) {
  EXPECT_EQ(keyword_english_name(TokenKind::Bind), "bind");
  EXPECT_EQ(keyword_english_name(TokenKind::Return), "return");
  EXPECT_EQ(keyword_english_name(TokenKind::Where), "where");
  // Kinds that have no keyword give an empty name.
  EXPECT_EQ(keyword_english_name(TokenKind::Ident), "");
  EXPECT_EQ(keyword_english_name(TokenKind::Eof), "");
  // The English word of every keyword kind is itself in the table.
  for (int k = 0; k <= static_cast<int>(TokenKind::Where); ++k) {
    auto kind = static_cast<TokenKind>(k);
    EXPECT_EQ(keyword_token(keyword_english_name(kind)), Token::simple(kind)) << k;
  }
}

// Tokens compare their kind and then the payload that kind carries: text, truth or character.
TEST(TokenTest, Equality) {
  EXPECT_EQ(Token::with_text(TokenKind::Ident, "x"), Token::with_text(TokenKind::Ident, "x"));
  EXPECT_NE(Token::with_text(TokenKind::Ident, "x"), Token::with_text(TokenKind::Ident, "y"));
  EXPECT_NE(Token::with_text(TokenKind::Ident, "x"), Token::with_text(TokenKind::String, "x"));
  EXPECT_NE(Token::boolean(true), Token::boolean(false));
  Token a = Token::simple(TokenKind::Char);
  Token b = a;
  a.ch = U'a';
  b.ch = U'b';
  EXPECT_NE(a, b);
  // Kinds without payload ignore stray payload fields.
  Token comma = Token::simple(TokenKind::Comma);
  comma.text = "junk";
  EXPECT_EQ(comma, Token::simple(TokenKind::Comma));
}

TEST(TokenTest, DebugForm) {
  Token ch = Token::simple(TokenKind::Char);
  ch.ch = U'c';
  Token quote_ch = ch;
  quote_ch.ch = U'\'';
  Token newline_ch = ch;
  newline_ch.ch = U'\n';
  struct Case {
    Token token;
    const char* form;
  };
  const Case cases[] = {
      {Token::simple(TokenKind::RParen), "RParen"},
      {Token::simple(TokenKind::Eof), "Eof"},
      {Token::simple(TokenKind::Whitespace), "Whitespace"},
      {Token::with_text(TokenKind::Ident, "x"), "Ident(\"x\")"},
      {Token::with_text(TokenKind::Number, "3.5"), "Number(\"3.5\")"},
      {Token::with_text(TokenKind::Comment, "c"), "Comment(\"c\")"},
      {Token::with_text(TokenKind::String, "a\"b\\c\n"), "String(\"a\\\"b\\\\c\\n\")"},
      {Token::with_text(TokenKind::Error, "\x01"), "Error(\"\\u{1}\")"},
      {Token::boolean(true), "Bool(true)"},
      {Token::boolean(false), "Bool(false)"},
      {ch, "Char('c')"},
      {quote_ch, "Char('\\'')"},
      {newline_ch, "Char('\\n')"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_form(c.token), c.form);
  // token_kind_name returns a C string, so EXPECT_STREQ compares contents rather than pointers.
  EXPECT_STREQ(token_kind_name(TokenKind::Bind), "Bind");
  EXPECT_STREQ(token_kind_name(TokenKind::Ampersand), "Ampersand");
  EXPECT_STREQ(token_kind_name(TokenKind::Semicolon), "Semicolon");
}

TEST(TokenTest, EncodeCharRoundTrips) {
  const struct {
    char32_t c;
    std::string_view utf8;
  } cases[] = {
      {U'A', "A"},
      {0, std::string_view("\0", 1)},
      {U'é', "é"},
      {U'€', "€"},
      {U'😀', "😀"},
      {0x7FF, "\xDF\xBF"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out;
    encode_char(c.c, out);
    EXPECT_EQ(out, c.utf8) << static_cast<std::uint32_t>(c.c);
    size_t pos = 0;
    char32_t back = 0;
    // pos must end at out.size(), so the decoder consumes exactly the bytes the encoder wrote.
    ASSERT_TRUE(next_code_point(out, pos, back));
    EXPECT_EQ(back, c.c);
    EXPECT_EQ(pos, out.size());
  }
}

}  // namespace
}  // namespace kest
