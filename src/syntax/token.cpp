// Token comparison, names, debug form and UTF-8 encoding.
#include "syntax/token.hpp"

#include <array>

#include "host/utf8.hpp"
#include "syntax/text_forms.hpp"

namespace kest {

namespace {

// clang-format off
constexpr std::array<const char*, kTokenKindCount> kKindNames = {
    "Bind", "Do", "Fn", "Mod", "Type", "Use", "If", "Else", "While", "For",
    "In", "Match", "Return", "Own", "Lend", "Share", "Move", "Copy", "Async", "Wait",
    "Asm", "Post", "Give", "Fit", "Form", "Choose", "Can", "Change", "Stop", "Again",
    "Try", "Sure", "Maybe", "Pure", "Spawn", "Ok", "Bad", "None", "As", "Where",
    "Ident", "Number", "String", "Char", "Bool",
    "Plus", "Minus", "Star", "Slash", "Percent", "Eq", "EqEq", "Ne", "Lt", "Gt",
    "Le", "Ge", "And", "Or", "Not", "Arrow", "FatArrow", "Dot", "DotDot", "Ampersand",
    "ColonColon", "LParen", "RParen", "LBrace", "RBrace",
    "LBracket", "RBracket", "Comma", "Colon", "Semicolon",
    "Whitespace", "Comment", "Error", "Eof",
};
// clang-format on
static_assert(kKindNames[kTokenKindCount - 1] != nullptr, "one name per token kind");

// The kinds whose payload is `text`. Both operator== and debug_form use this, so they agree on
// which field matters.
bool carries_text(TokenKind k) {
  switch (k) {
    case TokenKind::Ident:
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::Comment:
    case TokenKind::Error:
      return true;
    default:
      return false;
  }
}

// A character between single quotes: the single quote is escaped instead of
// the double quote, everything else as in quoted texts.
std::string quoted_char(char32_t c) {
  // Only the single quote is escaped and the double quote is left bare. For example, U+0000 goes
  // through quote_text as "\0" and comes out as '\0'.
  std::string body;
  if (c == U'\'') {
    body = "\\'";
  } else if (c == U'"') {
    body = "\"";
  } else {
    std::string utf8;
    encode_char(c, utf8);
    std::string q = quote_text(utf8);
    // Strips the two surrounding double quotes that quote_text always adds.
    body = q.substr(1, q.size() - 2);
  }
  return "'" + body + "'";
}

}  // namespace

// Fields the kind does not carry are ignored. Two Plus tokens compare equal even if their `text`
// differs.
bool operator==(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  if (carries_text(a.kind)) return a.text == b.text;
  if (a.kind == TokenKind::Char) return a.ch == b.ch;
  if (a.kind == TokenKind::Bool) return a.truth == b.truth;
  return true;
}

const char* token_kind_name(TokenKind k) {
  auto index = static_cast<std::size_t>(k);
  // A kind value outside the name table yields "?" instead of an out-of-bounds read.
  return index < kKindNames.size() ? kKindNames[index] : "?";
}

std::string debug_form(const Token& t) {
  std::string out = token_kind_name(t.kind);
  if (carries_text(t.kind)) {
    out += '(';
    // Uses the token escaping, so only quotes, backslashes and control characters are escaped,
    // e.g. Ident("x").
    out += quoted(t.text);
    out += ')';
  } else if (t.kind == TokenKind::Char) {
    out += '(';
    out += quoted_char(t.ch);
    out += ')';
  } else if (t.kind == TokenKind::Bool) {
    // Bool payloads print as words rather than quoted text.
    out += t.truth ? "(true)" : "(false)";
  }
  return out;
}

std::string quoted(std::string_view text) { return quote_token_text(text); }

void encode_char(char32_t c, std::string& out) { append_utf8(out, c); }

}  // namespace kest
