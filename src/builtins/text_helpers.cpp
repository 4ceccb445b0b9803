/*
 * Implements the header's text helpers: hex digit and byte parsing, URL percent-decoding,
 * splitting text into lists of interpreter string values, and turning file failures into Flow
 * errors. parse_hex_byte and percent_decode_text both rely on hex_digit_value returning -1 for any
 * non-digit. percent_decode_text builds raw bytes first and passes them through lossy_utf8, so
 * escapes that form bad sequences still yield text.
 */
#include "builtins/text_helpers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "builtins/process/process_args.hpp"
#include "syntax/text_forms.hpp"
#include "syntax/token.hpp"

namespace kest {
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An offset past the end is clamped to the text size, so it counts every character. For "héllo" (é
// is two bytes), offset 3 counts "hé", giving 2.
double byte_to_char_index(std::string_view text, std::size_t byte_offset) {
  // The offset starts a character, so the characters before it are those of
  // the bytes before it.
  return static_cast<double>(count_chars(text.substr(0, std::min(byte_offset, text.size()))));
}

ValueList split_to_value_list(std::string_view text, std::string_view separator) {
  ValueList out;
  // Without this case, find of an empty separator would match at start every time and the loop
  // would never end; the whole text comes back as one piece instead.
  if (separator.empty()) {
    out.push_back(Value::str(std::string(text)));
    return out;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    out.push_back(Value::str(std::string(text.substr(start, at - start))));
    // Skipping the whole separator keeps matches non-overlapping. "a,,b" split on "," gives "a",
    // "", "b", and a trailing separator leaves a final empty piece ("a," gives "a", "").
    start = at + separator.size();
  }
  out.push_back(Value::str(std::string(text.substr(start))));
  return out;
}

// The texts are taken by value so that each string can be moved into its Value.
ValueList strings_to_value_list(std::vector<std::string> texts) {
  ValueList out;
  out.reserve(texts.size());
  for (auto& t : texts) out.push_back(Value::str(std::move(t)));
  return out;
}

ValueList collect_args_as_values() {
  ValueList out;
  for (const auto& a : process_args()) out.push_back(Value::str(lossy_utf8(a)));
  return out;
}

std::optional<std::uint8_t> parse_hex_byte(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    int d = hex_digit_value(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
    // Checking after every digit stops early, so long input cannot overflow `value`. "ff" gives
    // 255, but "100" reaches 256 and yields none; leading zeros as in "00ff" still pass.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::string percent_decode_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A '%' needs two more characters that are both hex digits; otherwise it is copied literally,
    // so "%4" at the end stays "%4".
    if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      // Together with the loop's ++i, this steps past both digits. "a%20b" decodes to "a b".
      i += 2;
    } else if (c == '+') {
      bytes += ' ';
    } else {
      bytes += c;
    }
  }
  return lossy_utf8(bytes);
}

Flow format_read_file_error(std::string_view path, std::string_view error_text) {
  return Flow::error(fmt::format("read_file '{}': {}", path, error_text));
}

Flow format_write_file_error(std::string_view path, std::string_view error_text) {
  return Flow::error(fmt::format("write_file '{}': {}", path, error_text));
}

}  // namespace kest
