/*
 * Parses text as an f32. It accepts an optional sign, then inf, infinity or nan in any letter
 * case, or decimal digits with an optional fraction and exponent; anything else gives nullopt. The
 * shape is checked by hand before std::from_chars converts it, and values past the f32 range
 * become infinity or zero.
 */
#include "host/number_text.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace kest::host {
namespace {

// Only a is folded to lower case, so b must already be lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<float> parse_f32_text(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  // The sign applies to infinity, but the NaN below is returned without it.
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity()
                    : std::numeric_limits<float>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
  // Digits, an optional fraction, an optional exponent: checked here so that
  // nothing else (hexadecimal, words) reaches the converter.
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  // digits counts both sides of the point, so "5." and ".5" pass and a lone "." fails.
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    // "1e" and "1e+" are rejected.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  float value = 0;
  const auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  // from_chars leaves value unchanged when the result is out of range, so value is set again here.
  // Example: "1e-50" fits a double and becomes 0 as a float. "1e400" is beyond a double too, so
  // the exponent's sign decides and it gives infinity.
  if (ec == std::errc::result_out_of_range) {
    // Past the f32 range: overflow reads as infinity, underflow as zero.
    double wide = 0;
    const auto far = std::from_chars(body.data(), body.data() + body.size(), wide);
    if (far.ec == std::errc()) {
      value = static_cast<float>(wide);
    } else {
      const std::size_t e = body.find_first_of("eE");
      const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
      value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    }
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // The sign is applied last, so "-0" gives negative zero.
  return negative ? -value : value;
}

}  // namespace kest::host
