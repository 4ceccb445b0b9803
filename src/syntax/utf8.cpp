/*
 * Rebuilds a byte string code point by code point, decoding each with next_code_point and
 * re-encoding it with encode_char.
 */
#include "syntax/utf8.hpp"

#include "syntax/text_forms.hpp"
#include "syntax/token.hpp"

namespace kest {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  char32_t c = 0;
  while (next_code_point(bytes, pos, c)) encode_char(c, out);
  return out;
}

}  // namespace kest
