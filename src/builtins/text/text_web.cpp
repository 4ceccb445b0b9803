// Text builtins for numbers in text, stable hashes, escapes and the small
// web texts: URL decoding, query strings and cookie headers.
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "builtins/text/text_family.hpp"
#include "builtins/text_helpers.hpp"

namespace kest::builtins {
namespace {

// FNV-1a: each byte is XORed into the hash and then multiplied by the FNV prime, and unsigned
// arithmetic wraps modulo 2^64, so a given text always gives the same hash.
std::uint64_t fnv1a_64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// Splits `piece` at its first "=": the name before it, the value after it
// (empty when there is none).
std::pair<std::string_view, std::string_view> name_and_value(std::string_view piece) {
  // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c".
  std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return {piece, {}};
  return {piece.substr(0, eq), piece.substr(eq + 1)};
}

// Calls `visit` with each piece of `text` between separators until it returns true.
template <typename Visit>
bool for_each_piece(std::string_view text, char separator, Visit visit) {
  for (std::size_t start = 0;;) {
    std::size_t at = text.find(separator, start);
    // The last piece runs to the end of the text, and empty pieces are visited too: "a&&b" visits
    // "a", "", "b", and an empty text visits one empty piece.
    if (visit(text.substr(start, at == std::string_view::npos ? at : at - start))) return true;
    if (at == std::string_view::npos) return false;
    start = at + 1;
  }
}

struct CharEscape {
  char from;
  std::string_view to;
};

// clang-format off
constexpr CharEscape kHtmlEntities[] = {
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
    {'\'', "&#39;"},
};

constexpr CharEscape kJsonEscapes[] = {
    {'"', "\\\""},
    {'\\', "\\\\"},
    {'\n', "\\n"},
    {'\r', "\\r"},
    {'\t', "\\t"},
};
// clang-format on

template <std::size_t N>
std::string_view replacement(const CharEscape (&table)[N], char c) {
  for (const CharEscape& row : table) {
    if (row.from == c) return row.to;
  }
  // An empty view means no escape, which works because no row maps to the empty text.
  return {};
}

}  // namespace

CallResult to_number_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  double d = 0;
  // The trimmed text is converted, and when to_number returns true the result is replaced by 0.
  if (to_number(Value::str(std::string(trim_white_space(text))), d)) d = 0;
  return Value::number(d);
}

CallResult hex_to_number_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  std::string_view digits = trim_white_space(text);
  // A single leading "+" is allowed; no other sign is accepted.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return Value::number(0);
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = hex_digit_value(c);
    // Any byte that is not a hex digit, or a value that would need more than 64 bits, makes the
    // result 0: "ff" gives 255, seventeen nonzero digits give 0.
    if (d < 0 || value > (UINT64_MAX >> 4)) return Value::number(0);
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  // Values above 2^53 lose their low bits in the conversion to double.
  return Value::number(static_cast<double>(value));
}

CallResult hash_str_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::uint64_t h = fnv1a_64(text_arg(args, 0));
  // The low 24 bits divided by 2^24 - 1 give a Number from 0 to 1, both ends included.
  return Value::number(static_cast<double>(h & 0xffffff) / 16777215.0);
}

CallResult hash_int_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  double modulus_d = 100;
  if (auto failure = arg_number(args, 1, 100, modulus_d)) return std::move(*failure);
  std::uint64_t modulus = to_index(modulus_d);
  // A zero modulus becomes 1, so the result is 0 instead of a division by zero.
  if (modulus == 0) modulus = 1;
  // With the default modulus of 100 the result lies in 0 to 99.
  return Value::number(static_cast<double>(fnv1a_64(text) % modulus));
}

CallResult html_escape_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    std::string_view entity = replacement(kHtmlEntities, c);
    if (entity.empty()) {
      out += c;
    } else {
      out += entity;
    }
  }
  return Value::str(std::move(out));
}

CallResult json_escape_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Bytes of multi-byte characters are above 0x7f and copied as they are.
    std::string_view escape = replacement(kJsonEscapes, c);
    if (!escape.empty()) {
      out += escape;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return Value::str(std::move(out));
}

CallResult url_decode_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // i + 2 < size guarantees both hex digits exist; a "%" that is not followed by two valid hex
    // digits is copied as it is.
    if (c == '%' && i + 2 < text.size()) {
      if (auto byte = parse_hex_byte(std::string_view(text).substr(i + 1, 2))) {
        bytes += static_cast<char>(*byte);
        i += 2;
        continue;
      }
    }
    // Outside escapes, "+" stands for a space.
    bytes += c == '+' ? ' ' : c;
  }
  // Decoded bytes need not be valid UTF-8, so they are made into text with lossy_utf8.
  return Value::str(lossy_utf8(bytes));
}

CallResult query_param_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string query = text_arg(args, 0);
  std::string name = text_arg(args, 1);
  std::string found;
  // The first piece whose raw name equals the argument wins; the name is compared undecoded and
  // only the value is percent-decoded.
  bool matched = for_each_piece(query, '&', [&](std::string_view piece) {
    auto [key, value] = name_and_value(piece);
    if (key != name) return false;
    found = percent_decode_text(value);
    return true;
  });
  // Without a match the result is argument 2's display form, empty when absent.
  return Value::str(matched ? std::move(found) : text_arg(args, 2));
}

CallResult cookie_get_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string header = text_arg(args, 0);
  std::string name = text_arg(args, 1);
  std::string found;
  bool matched = for_each_piece(header, ';', [&](std::string_view piece) {
    // Each piece is trimmed before splitting, so "a=1; b=2" finds "b"; space around the "=" itself
    // is kept.
    auto [key, value] = name_and_value(trim_white_space(piece));
    if (key != name) return false;
    // Cookie values are returned raw, without percent decoding.
    found = value;
    return true;
  });
  return Value::str(matched ? std::move(found) : text_arg(args, 2));
}

}  // namespace kest::builtins
