// Keyword words of all languages, looked up by exact bytes.
#include <algorithm>
#include <array>
#include <string_view>

#include "syntax/token.hpp"

namespace kest {

namespace {

// One keyword word and the token it produces; `truth` is read only when `kind` is Bool, and
// becomes the boolean token's value.
struct KeywordRow {
  std::string_view word;
  TokenKind kind;
  bool truth;  // for Bool only
};

constexpr KeywordRow kRows[] = {
#include "syntax/keyword_table.inc"
};

constexpr std::size_t kRowCount = std::size(kRows);
// Adding or removing a row in the included table breaks the build until this count is changed
// along with it.
static_assert(kRowCount == 544, "the keyword table has 544 words");

// The rows sorted by word for binary search, sorted at compile time.
constexpr auto kSorted = [] {
  std::array<KeywordRow, kRowCount> rows{};
  std::copy(std::begin(kRows), std::end(kRows), rows.begin());
  std::sort(rows.begin(), rows.end(),
            [](const KeywordRow& a, const KeywordRow& b) { return a.word < b.word; });
  return rows;
}();

// After sorting, duplicate words sit side by side, so this check catches any word listed twice, at
// compile time.
static_assert(std::adjacent_find(kSorted.begin(), kSorted.end(),
                                 [](const KeywordRow& a, const KeywordRow& b) {
                                   return a.word == b.word;
                                 }) == kSorted.end(),
              "no keyword word is listed twice");

// keyword_english_name indexes this array by a TokenKind's numeric value, so entry i is the
// English word for the kind whose value is i.
constexpr std::array<std::string_view, 40> kEnglishNames = {
    "bind", "do",    "fn",     "mod",  "type",  "use",    "if",   "else",   "while", "for",
    "in",   "match", "return", "own",  "lend",  "share",  "move", "copy",   "async", "wait",
    "asm",  "post",  "give",   "fit",  "form",  "choose", "can",  "change", "stop",  "again",
    "try",  "sure",  "maybe",  "pure", "spawn", "ok",     "bad",  "none",   "as",    "where",
};

}  // namespace

Token keyword_token(std::string_view word) {
  auto it =
      std::lower_bound(kSorted.begin(), kSorted.end(), word,
                       [](const KeywordRow& row, std::string_view w) { return row.word < w; });
  // lower_bound returns the first row not ordered below `word`, so anything short of an exact byte
  // match is an identifier whose text keeps the original bytes.
  if (it == kSorted.end() || it->word != word) {
    return Token::with_text(TokenKind::Ident, std::string(word));
  }
  if (it->kind == TokenKind::Bool) return Token::boolean(it->truth);
  return Token::simple(it->kind);
}

std::string_view keyword_english_name(TokenKind k) {
  return is_keyword(k) ? kEnglishNames[static_cast<std::size_t>(k)] : std::string_view{};
}

}  // namespace kest
