// Lexical tokens of Kest source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

// The numeric values are fixed: kinds 0-39 are keywords, in this order.
enum class TokenKind : std::uint8_t {
  Bind, Do, Fn, Mod, Type, Use, If, Else, While, For,
  In, Match, Return, Own, Lend, Share, Move, Copy, Async, Wait,
  Asm, Post, Give, Fit, Form, Choose, Can, Change, Stop, Again,
  Try, Sure, Maybe, Pure, Spawn, Ok, Bad, None, As, Where,
  Ident, Number, String, Char, Bool,
  Plus, Minus, Star, Slash, Percent, Eq, EqEq, Ne, Lt, Gt,
  Le, Ge, And, Or, Not, Arrow, FatArrow, Dot, DotDot, Ampersand,
  ColonColon, LParen, RParen, LBrace, RBrace, LBracket, RBracket, Comma, Colon, Semicolon,
  Whitespace, Comment, Error, Eof,
};

inline constexpr int kTokenKindCount = 79;

inline bool is_keyword(TokenKind k) { return static_cast<int>(k) <= static_cast<int>(TokenKind::Where); }

struct Token {
  TokenKind kind = TokenKind::Eof;
  bool truth = false;      // Bool
  char32_t ch = 0;         // Char
  std::string text;        // Ident, Number, String, Comment, Error

  static Token simple(TokenKind k) { return Token{k, false, 0, {}}; }
  static Token with_text(TokenKind k, std::string t) { return Token{k, false, 0, std::move(t)}; }
  static Token boolean(bool b) { return Token{TokenKind::Bool, b, 0, {}}; }
};

// Equal kinds and equal payloads (the payload that the kind carries).
bool operator==(const Token& a, const Token& b);

// The kind's name, e.g. "RParen".
const char* token_kind_name(TokenKind k);

// Debug form used in parser messages: `RParen`, `Ident("x")`, `Bool(true)`.
std::string debug_form(const Token& t);

// Double-quoted text with backslash escapes for quote, backslash and controls.
std::string quoted(std::string_view text);

// Whole-text tokenisation; always ends with one Eof token. Never fails.
std::vector<Token> tokenize(std::string_view source);

// Keyword, truth literal or identifier for the text of one identifier.
Token keyword_token(std::string_view word);

// English name of a keyword kind (0-39), e.g. "bind"; empty for other kinds.
std::string_view keyword_english_name(TokenKind k);

bool is_combining_mark(char32_t c);

// UTF-8 encoding of one code point (1-4 bytes) appended to out.
void encode_char(char32_t c, std::string& out);

}  // namespace kest
