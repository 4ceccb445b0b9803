// Source text to tokens, in one pass over the UTF-8 bytes.
#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "syntax/text_forms.hpp"
#include "syntax/token.hpp"

namespace kest {

namespace {

// An inclusive range of code points; kCombiningMarks must stay sorted and non-overlapping for the
// search in is_combining_mark.
struct CodeRange {
  char32_t first;
  char32_t last;
};

// Marks that may start and continue identifiers even where the alphabetic
// property does not cover them (Thai, Lao and Indic vowel signs, Hebrew and
// Arabic points, ...). Sorted, bounds included.
// clang-format off
constexpr std::array<CodeRange, 35> kCombiningMarks = {{
    {0x0300, 0x036F},
    {0x0483, 0x0489},
    {0x0591, 0x05C7},
    {0x0610, 0x061A},
    {0x064B, 0x065F},
    {0x0670, 0x0670},
    {0x06D6, 0x06DC},
    {0x0730, 0x074A},
    {0x0816, 0x082D},
    {0x0900, 0x0903},
    {0x093A, 0x094F},
    {0x0951, 0x0957},
    {0x0962, 0x0963},
    {0x0981, 0x0983},
    {0x09BC, 0x09BC},
    {0x09BE, 0x09C4},
    {0x09C7, 0x09C8},
    {0x09CB, 0x09CD},
    {0x0A01, 0x0A03},
    {0x0A3C, 0x0A3C},
    {0x0A3E, 0x0A42},
    {0x0B01, 0x0B03},
    {0x0B3C, 0x0B4D},
    {0x0C00, 0x0C03},
    {0x0C3E, 0x0C56},
    {0x0D00, 0x0D03},
    {0x0D3B, 0x0D4D},
    {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E},
    {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EBC},
    {0x0EC8, 0x0ECD},
    {0x3099, 0x309A},
    {0xFE20, 0xFE2F},
}};
// clang-format on

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ASCII is decided by hand, so ASCII digits never start a word; beyond ASCII, ICU's Alphabetic
// property or the mark table decides.
bool is_ident_start(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || is_combining_mark(c);
}

// The zero-width non-joiner (U+200C) that Persian spelling puts inside words
// may continue an identifier, so that such builtin names can be written.
constexpr char32_t kZeroWidthNonJoiner = 0x200C;

// Characters that continue a word also include ASCII digits, the non-joiner and every Unicode
// number category, so a word may contain such characters but cannot begin with them.
bool is_ident_continue(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || c == '_' || (c >= '0' && c <= '9');
  if (is_ident_start(c) || c == kZeroWidthNonJoiner) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

struct Operator {
  std::string_view text;
  TokenKind kind;
};

// clang-format off
constexpr Operator kTwoCharOperators[] = {
    {"..", TokenKind::DotDot},
    {"::", TokenKind::ColonColon},
    {"==", TokenKind::EqEq},
    {"!=", TokenKind::Ne},
    {"<=", TokenKind::Le},
    {">=", TokenKind::Ge},
    {"->", TokenKind::Arrow},
    {"=>", TokenKind::FatArrow},
    {"&&", TokenKind::And},
    {"||", TokenKind::Or},
};
// clang-format on

// clang-format off
constexpr Operator kOneCharOperators[] = {
    {"!", TokenKind::Not},
    {"%", TokenKind::Percent},
    {"&", TokenKind::Ampersand},
    {"(", TokenKind::LParen},
    {")", TokenKind::RParen},
    {"*", TokenKind::Star},
    {"+", TokenKind::Plus},
    {",", TokenKind::Comma},
    {"-", TokenKind::Minus},
    {".", TokenKind::Dot},
    {"/", TokenKind::Slash},
    {":", TokenKind::Colon},
    {";", TokenKind::Semicolon},
    {"<", TokenKind::Lt},
    {"=", TokenKind::Eq},
    {">", TokenKind::Gt},
    {"[", TokenKind::LBracket},
    {"]", TokenKind::RBracket},
    {"{", TokenKind::LBrace},
    {"|", TokenKind::Or},
    {"}", TokenKind::RBrace},
};
// clang-format on

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  // Order matters. Comments are tested before operators so that `//` is not read as two slashes.
  // Digits go to lex_number. Anything else is tried as an operator first, then as a word or an
  // error token. An Eof token always closes the list.
  std::vector<Token> run() {
    while (pos_ < src_.size()) {
      char b = src_[pos_];
      if (b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ') {
        ++pos_;
      } else if (b == '#' || (b == '/' && at(pos_ + 1) == '/')) {
        skip_comment();
      } else if (b == '"') {
        lex_string();
      } else if (is_ascii_digit(b)) {
        lex_number();
      } else if (!lex_operator()) {
        lex_word_or_error();
      }
    }
    tokens_.push_back(Token::simple(TokenKind::Eof));
    return std::move(tokens_);
  }

 private:
  // The byte at `i`, or 0 past the end.
  char at(size_t i) const { return i < src_.size() ? src_[i] : '\0'; }

  // The code point at `pos_` and the offset after it. The last decoded
  // character is kept so that a word's terminator is not decoded twice.
  char32_t peek(size_t& next) {
    if (cached_pos_ != pos_) {
      cached_pos_ = pos_;
      cached_next_ = pos_;
      // A failed decode yields code point 0, which can neither start nor continue a word, so a
      // word stops there.
      if (!next_code_point(src_, cached_next_, cached_char_)) cached_char_ = 0;
    }
    next = cached_next_;
    return cached_char_;
  }

  void skip_comment() {
    // The comment runs up to the newline but not through it; the next loop turn skips the newline
    // as whitespace.
    size_t end = src_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? src_.size() : end;
  }

  void lex_string() {
    ++pos_;  // opening quote
    std::string text;
    // An unterminated string runs to the end of the source and is still emitted as a String token,
    // with no error.
    while (pos_ < src_.size()) {
      char b = src_[pos_];
      if (b == '"') {
        ++pos_;
        break;
      }
      if (b == '\\') {
        // A backslash as the very last byte ends the string, and nothing is appended for it.
        if (++pos_ >= src_.size()) break;
        append_escape(text);
        continue;
      }
      append_char(text);
    }
    tokens_.push_back(Token::with_text(TokenKind::String, std::move(text)));
  }

  // The character after a backslash; unknown escapes keep their backslash.
  void append_escape(std::string& text) {
    // For example, `\q` yields the two characters backslash and q, while `\"` yields a lone quote.
    switch (src_[pos_]) {
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case '"':
        text += '"';
        break;
      case '0':
        text += '\0';
        break;
      default:
        text += '\\';
        append_char(text);
        return;
    }
    ++pos_;
  }

  // One source character, re-encoded so that invalid bytes become U+FFFD.
  void append_char(std::string& text) {
    size_t next = 0;
    encode_char(peek(next), text);
    pos_ = next;
  }

  void lex_number() {
    size_t start = pos_;
    while (is_ascii_digit(at(pos_))) ++pos_;
    // A point joins the number only when a digit follows it. So `1..5` lexes as 1, `..`, 5, and
    // `3.x` lexes as 3, `.`, x.
    if (at(pos_) == '.' && is_ascii_digit(at(pos_ + 1))) {
      ++pos_;
      while (is_ascii_digit(at(pos_))) ++pos_;
    }
    tokens_.push_back(
        Token::with_text(TokenKind::Number, std::string(src_.substr(start, pos_ - start))));
  }

  bool lex_operator() {
    // Two-character operators are tried first so that `==` is not read as two `=` tokens.
    if (pos_ + 1 < src_.size()) {
      std::string_view two = src_.substr(pos_, 2);
      for (const Operator& op : kTwoCharOperators) {
        if (op.text == two) return emit_operator(op);
      }
    }
    for (const Operator& op : kOneCharOperators) {
      // Only the first byte is compared, since each one-character operator is a single ASCII byte;
      // `|` and `||` both yield Or.
      if (op.text[0] == src_[pos_]) return emit_operator(op);
    }
    return false;
  }

  bool emit_operator(const Operator& op) {
    pos_ += op.text.size();
    tokens_.push_back(Token::simple(op.kind));
    return true;
  }

  void lex_word_or_error() {
    size_t start = pos_;
    size_t next = 0;
    char32_t c = peek(next);
    // A character that cannot start a word becomes a one-character Error token, re-encoded, and
    // lexing continues after it instead of stopping.
    if (!is_ident_start(c)) {
      std::string text;
      encode_char(c, text);
      tokens_.push_back(Token::with_text(TokenKind::Error, std::move(text)));
      pos_ = next;
      return;
    }
    // The start character is consumed before continuation is tested. The loop stops at the first
    // character that cannot continue a word, which stays at pos_ with its decode cached.
    do {
      pos_ = next;
      c = peek(next);
    } while (is_ident_continue(c));
    tokens_.push_back(keyword_token(src_.substr(start, pos_ - start)));
  }

  std::string_view src_;
  size_t pos_ = 0;
  // npos never equals a real position, so the first peek always decodes.
  size_t cached_pos_ = std::string_view::npos;
  size_t cached_next_ = 0;
  char32_t cached_char_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

// The outer bounds check rejects most code points without searching. upper_bound finds the first
// range starting above c, and c is a mark only if it falls inside the range before that one. For
// example, for 0x0E35 the first range starting above it is {0x0E47, ...}; the one before is
// {0x0E34, 0x0E3A}, which holds it.
bool is_combining_mark(char32_t c) {
  if (c < kCombiningMarks.front().first || c > kCombiningMarks.back().last) return false;
  auto it = std::upper_bound(kCombiningMarks.begin(), kCombiningMarks.end(), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != kCombiningMarks.begin() && c <= std::prev(it)->last;
}

// Each call builds a fresh Lexer, so no position or cache carries over between sources.
std::vector<Token> tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace kest
