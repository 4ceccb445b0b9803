/*
 * Thin UTF-8 helpers over ICU's macros and property lookups. Decoding steps through a string one
 * code point at a time, and lower-casing passes one character through UTF-16 because ICU's case
 * mapping works on UTF-16.
 */
#include "ai/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace kest::ai {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(pos);
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  pos = static_cast<std::size_t>(i);
  // U8_NEXT gives a negative value for an ill-formed sequence; it becomes U+FFFD while pos still
  // moves past the bytes consumed.
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_alphanumeric(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  // ASCII is decided here without ICU: only the 62 letters and digits count.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(u)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool has_alphanumeric(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_alphanumeric(next_code_point(text, pos))) return true;
  }
  return false;
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, static_cast<UChar32>(c), error);
  // ICU flags a surrogate or a value above U+10FFFF as an error, and such a value appends nothing.
  if (!error) out.append(buf, static_cast<std::size_t>(n));
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  // One character alone: the root locale's full mapping without context.
  UChar src[2];
  std::int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  // A full mapping can grow: U+0130 lowers to two UTF-16 units. Eight units leave room; a failure
  // or a longer result keeps the character unchanged.
  const std::int32_t m = u_strToLower(dst, 8, src, n, "", &status);
  if (U_FAILURE(status) || m > 8) {
    append_utf8(out, c);
    return;
  }
  for (std::int32_t i = 0; i < m;) {
    UChar32 d = 0;
    U16_NEXT(dst, i, m, d);
    append_utf8(out, static_cast<char32_t>(d));
  }
}

}  // namespace kest::ai
