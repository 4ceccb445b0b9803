// Tokenisation of source texts, checked through the tokens' debug forms.
#include <gtest/gtest.h>

#include <string>

#include "syntax/token.hpp"

namespace kest {
namespace {

// The debug forms of all tokens, separated by spaces.
std::string lex(std::string_view source) {
  // Every expected string below ends in Eof because tokenize appends the end token even for empty
  // or all-comment input.
  std::string out;
  for (const Token& t : tokenize(source)) {
    // The separator goes only between tokens, so there is no leading or trailing space.
    if (!out.empty()) out += ' ';
    out += debug_form(t);
  }
  return out;
}

struct LexCase {
  const char* source;
  const char* tokens;
};

void check_all(const std::vector<LexCase>& cases) {
  // The source is streamed with a failure so a failing row can be found among many.
  for (const LexCase& c : cases) EXPECT_EQ(lex(c.source), c.tokens) << "source: " << c.source;
}

// Space, tab, newline, carriage return and form feed are skipped, and both // and # start comments
// that run to the line's end; a vertical tab or a no-break space is no whitespace and becomes an
// Error token.
TEST(LexerTest, WhiteSpaceAndComments) {
  check_all({
      {"", "Eof"},
      {" \t\n\r\f ", "Eof"},
      {"a//b", "Ident(\"a\") Eof"},
      {"x # note", "Ident(\"x\") Eof"},
      {"x#y\nz", "Ident(\"x\") Ident(\"z\") Eof"},
      {"// only\n// comments", "Eof"},
      {"a / b", "Ident(\"a\") Slash Ident(\"b\") Eof"},
      {"a\vb", "Ident(\"a\") Error(\"\\u{b}\") Ident(\"b\") Eof"},
      {"a\u00A0b", "Ident(\"a\") Error(\"\xC2\xA0\") Ident(\"b\") Eof"},
  });
}

// Unknown escapes keep their backslash, an unclosed string ends at end of input without an error,
// a trailing lone backslash is dropped, a raw newline is kept, and an invalid byte turns into a
// replacement character inside the string.
TEST(LexerTest, Strings) {
  check_all({
      {"\"a\\qb\"", "String(\"a\\\\qb\") Eof"},
      {"\"abc", "String(\"abc\") Eof"},
      {"\"\\n\\r\\t\\\"\\\\\\0\"", "String(\"\\n\\r\\t\\\"\\\\\\0\") Eof"},
      {"\"ab\\", "String(\"ab\") Eof"},
      {"\"a\nb\"", "String(\"a\\nb\") Eof"},
      {"\"\" x", "String(\"\") Ident(\"x\") Eof"},
      {"\"# not // a comment\"", "String(\"# not // a comment\") Eof"},
      {"\"日本\\é\"", "String(\"日本\\\\é\") Eof"},
      {"\"a\xFF\"", "String(\"a\uFFFD\") Eof"},
  });
}

// A number takes at most one fractional part, and only when a digit follows the dot; otherwise the
// dot is its own token, and a leading minus is never part of the number.
TEST(LexerTest, Numbers) {
  check_all({
      {"12", "Number(\"12\") Eof"},
      {"3.25", "Number(\"3.25\") Eof"},
      {"007", "Number(\"007\") Eof"},
      {"3.14.5", "Number(\"3.14\") Dot Number(\"5\") Eof"},
      {"1..5", "Number(\"1\") DotDot Number(\"5\") Eof"},
      {"1.", "Number(\"1\") Dot Eof"},
      {"1.x", "Number(\"1\") Dot Ident(\"x\") Eof"},
      {"12ab", "Number(\"12\") Ident(\"ab\") Eof"},
      {"-4", "Minus Number(\"4\") Eof"},
  });
}

// The longest operator wins, so "===" is EqEq then Eq and "..." is DotDot then Dot; a single "|"
// also lexes as Or.
TEST(LexerTest, Operators) {
  check_all({
      {".. :: == != <= >= -> => && ||",
       "DotDot ColonColon EqEq Ne Le Ge Arrow FatArrow And Or Eof"},
      {"! % & ( ) * + , - . / : ; < = > [ ] { | }",
       "Not Percent Ampersand LParen RParen Star Plus Comma Minus Dot Slash Colon Semicolon Lt Eq "
       "Gt LBracket RBracket LBrace Or RBrace Eof"},
      {"x||y", "Ident(\"x\") Or Ident(\"y\") Eof"},
      {"|x|", "Or Ident(\"x\") Or Eof"},
      {"===", "EqEq Eq Eof"},
      {"a->b=>c", "Ident(\"a\") Arrow Ident(\"b\") FatArrow Ident(\"c\") Eof"},
      {"...", "DotDot Dot Eof"},
      {"fn add(a, b) { a + b; }",
       "Fn Ident(\"add\") LParen Ident(\"a\") Comma Ident(\"b\") RParen LBrace Ident(\"a\") Plus "
       "Ident(\"b\") Semicolon RBrace Eof"},
  });
}

// Each unrecognised character, even one of several bytes, is one Error token with its text, and
// digits of other scripts cannot start an identifier.
TEST(LexerTest, ErrorTokens) {
  check_all({
      {"a @ b", "Ident(\"a\") Error(\"@\") Ident(\"b\") Eof"},
      {"$?^~`'\\",
       "Error(\"$\") Error(\"?\") Error(\"^\") Error(\"~\") Error(\"`\") Error(\"'\") "
       "Error(\"\\\\\") Eof"},
      {"😀", "Error(\"😀\") Eof"},
      {"a。b", "Ident(\"a\") Error(\"。\") Ident(\"b\") Eof"},
      {"٣x", "Error(\"٣\") Ident(\"x\") Eof"},
      {"²x", "Error(\"²\") Ident(\"x\") Eof"},
  });
}

// Every byte that does not begin a valid sequence becomes its own replacement-character error, and
// lexing resumes at the next byte, as "(" after a cut-off sequence shows.
TEST(LexerTest, InvalidUtf8BecomesReplacementErrors) {
  check_all({
      {"\xFF", "Error(\"\uFFFD\") Eof"},
      {"a\xC3", "Ident(\"a\") Error(\"\uFFFD\") Eof"},
      {"\xC3(", "Error(\"\uFFFD\") LParen Eof"},
      {"\xE0\x80\x80", "Error(\"\uFFFD\") Error(\"\uFFFD\") Error(\"\uFFFD\") Eof"},
      {"x\xED\xA0\x80y",
       "Ident(\"x\") Error(\"\uFFFD\") Error(\"\uFFFD\") Error(\"\uFFFD\") Ident(\"y\") Eof"},
  });
}

// Characters that cannot start an identifier, such as "²" or "٣", may still continue one.
TEST(LexerTest, Identifiers) {
  check_all({
      {"_", "Ident(\"_\") Eof"},
      {"_a1 b_2", "Ident(\"_a1\") Ident(\"b_2\") Eof"},
      {"x²", "Ident(\"x²\") Eof"},
      {"x٣", "Ident(\"x٣\") Eof"},
      {"กิน", "Ident(\"กิน\") Eof"},
      // Marks that are not alphabetic count through the combining-mark table only.
      {"\u0E48x", "Ident(\"\u0E48x\") Eof"},              // Thai tone mark at the start
      {"ก\u0E48", "Ident(\"ก\u0E48\") Eof"},              // and inside
      {"\u0300a\u094D", "Ident(\"\u0300a\u094D\") Eof"},  // grave accent, virama
      {"x\u20D0", "Ident(\"x\") Error(\"\u20D0\") Eof"},  // a mark outside the table
      {"café", "Ident(\"café\") Eof"},
      {"binder", "Ident(\"binder\") Eof"},
      {"Bind BIND TRUE", "Ident(\"Bind\") Ident(\"BIND\") Ident(\"TRUE\") Eof"},
      {"の", "Ident(\"の\") Eof"},
      {"の中x", "Ident(\"の中x\") Eof"},
  });
}

// Keywords of different scripts share one token kind, and "の中" is a keyword even though "の" alone
// is an identifier.
TEST(LexerTest, KeywordsOfSeveralScripts) {
  check_all({
      {"bind ผูก связать 玄枢 바인드", "Bind Bind Bind Bind Bind Eof"},
      {"の中", "In Eof"},
      {"si x alors", "If Ident(\"x\") Ident(\"alors\") Eof"},
      {"true falso 참", "Bool(true) Bool(false) Bool(true) Eof"},
      {"إذا अगर ถ้า もし 만약", "If If If If If Eof"},
      {"tant_que", "While Eof"},
  });
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

// A zero-width non-joiner continues an identifier but cannot start one.
TEST(LexerZwnj, ContinuesButDoesNotStartIdentifiers) {
  std::vector<Token> inside = tokenize("\xD8\xA2\xE2\x80\x8C\xD8\xB1");  // آ ZWNJ ر
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0].kind, TokenKind::Ident);
  EXPECT_EQ(inside[0].text, "\xD8\xA2\xE2\x80\x8C\xD8\xB1");
  // The joiner alone is an Error, and the x after it still lexes as an identifier, giving three
  // tokens with the end token.
  std::vector<Token> leading = tokenize("\xE2\x80\x8Cx");
  ASSERT_EQ(leading.size(), 3u);
  EXPECT_EQ(leading[0].kind, TokenKind::Error);
}

}  // namespace
}  // namespace kest
