// Quoted texts, number notations and UTF-8 decoding shared by tokens,
// syntax trees and values.
#include "syntax/text_forms.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kest {

namespace {

// Each invalid byte decodes to this value. quote_with tells such a byte from a genuine U+FFFD in
// the text by the one-byte width it consumed.
constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Control, format, separator (other than the space) and unassigned characters.
bool needs_hex_escape(char32_t c) {
  // Printable ASCII skips the ICU lookup. The space (0x20) is in this range, so it is never
  // escaped, while other space separators are.
  if (c >= 0x20 && c < 0x7F) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

void append_hex_escape(std::string& out, char32_t c) {
  char buf[8];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
  out += "\\u{";
  out.append(buf, res.ptr);
  out += '}';
}

// Shortest round-trip digits of a finite, non-negative double: the value is
// 0.DIGITS times ten to the power `point`, so `point` digits stand before the
// decimal point (negative: zeros follow the point first).
struct Digits {
  char buf[32];
  int count = 0;
  int point = 0;
};

// Relies on to_chars giving the shortest round-trip scientific form. For 1234.5 that is
// "1.2345e+03": digits "12345", exponent 3, point 4. For 0.00012 it is "1.2e-04": digits "12",
// point -3.
Digits shortest_digits(double magnitude) {
  char sci[40];
  auto res = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific);
  Digits d;
  const char* p = sci;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.buf[d.count++] = *p;
  }
  int exponent = 0;
  // Skips an explicit '+', which from_chars does not accept. A '-' is parsed as part of the
  // number.
  if (p != res.ptr) std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
  // Scientific digits carry no trailing zeros except for zero itself.
  while (d.count > 1 && d.buf[d.count - 1] == '0') --d.count;
  // Scientific notation puts one digit before the point, hence exponent + 1.
  d.point = exponent + 1;
  return d;
}

// The cases, traced: digits "12" with point -3 gives "0.00012"; digits "12" with point 4 gives
// "1200" (or "1200.0" when forced); digits "12345" with point 1 gives "1.2345".
void append_positional(std::string& out, const Digits& d, bool force_fraction) {
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out.append(d.buf, static_cast<std::size_t>(d.count));
  } else if (d.point >= d.count) {
    out.append(d.buf, static_cast<std::size_t>(d.count));
    out.append(static_cast<std::size_t>(d.point - d.count), '0');
    if (force_fraction) out += ".0";
  } else {
    out.append(d.buf, static_cast<std::size_t>(d.point));
    out += '.';
    out.append(d.buf + d.point, static_cast<std::size_t>(d.count - d.point));
  }
}

// Recovers the scientific exponent as point - 1 and prints it without a plus sign or padding.
// Digits "15" with point -4 gives "1.5e-5".
void append_exponent(std::string& out, const Digits& d) {
  out += d.buf[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.buf + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  char buf[8];
  auto res = std::to_chars(buf, buf + sizeof buf, d.point - 1);
  out.append(buf, res.ptr);
}

// NaN and the infinities; true when `v` was one of them.
bool append_non_finite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Lead bytes 0xC0, 0xC1 and above 0xF4, and stray continuation bytes, leave length at 0 and become
// U+FFFD.
bool next_code_point(std::string_view s, size_t& pos, char32_t& out) {
  if (pos >= s.size()) return false;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    out = b0;
    ++pos;
    return true;
  }
  int length = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  }
  // A truncated sequence consumes only its lead byte, so the bytes after it are decoded on their
  // own.
  if (length == 0 || pos + length > s.size()) {
    out = kReplacement;
    ++pos;
    return true;
  }
  for (int i = 1; i < length; ++i) {
    unsigned char b = byte(pos + i);
    if (!is_continuation(b)) {
      out = kReplacement;
      ++pos;
      return true;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (e.g. E0 80 80 yields 0, below 0x800), values past U+10FFFF, and UTF-16
  // surrogates.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    out = kReplacement;
    ++pos;
    return true;
  }
  out = c;
  pos += length;
  return true;
}

namespace {

// `start` records the byte offset so that valid characters are copied as their original bytes
// rather than re-encoded.
std::string quote_with(std::string_view text, bool (*needs_escape)(char32_t)) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  size_t pos = 0;
  char32_t c = 0;
  while (true) {
    size_t start = pos;
    if (!next_code_point(text, pos, c)) break;
    switch (c) {
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      // NUL gets the short \0 form before the hex-escape predicate is consulted.
      case 0:
        out += "\\0";
        break;
      default:
        if (needs_escape(c)) {
          append_hex_escape(out, c);
        } else if (c == kReplacement && pos - start == 1) {
          out += "\uFFFD";  // an invalid byte shows as the replacement character
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

// The C0 range, DEL and the C1 range.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string quote_text(std::string_view text) { return quote_with(text, needs_hex_escape); }

std::string quote_token_text(std::string_view text) { return quote_with(text, is_control); }

std::string float_debug_form(double v) {
  std::string out;
  if (append_non_finite(out, v)) return out;
  // signbit catches -0.0, which prints as "-0.0".
  if (std::signbit(v)) out += '-';
  double magnitude = std::fabs(v);
  Digits d = shortest_digits(magnitude);
  // 1e16 prints as "1e16" and 1.5e-5 as "1.5e-5". Zero is excluded from the small-value test, so
  // it stays positional as "0.0".
  if (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4)) {
    append_exponent(out, d);
  } else {
    // Forces a fraction on whole values: 1.0 has digits "1" with point 1, giving "1" then ".0".
    append_positional(out, d, true);
  }
  return out;
}

void append_number_display(std::string& out, double v) {
  if (append_non_finite(out, v)) return;
  double magnitude = std::fabs(v);
  // Below 1e15 an integral double fits exactly in long long. -0.0 casts to 0 and so prints as "0".
  if (magnitude < 1e15 && v == std::trunc(v)) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    out.append(buf, res.ptr);
    return;
  }
  if (v < 0) out += '-';
  // Larger or fractional values never get a forced ".0": 1e15 gives "1000000000000000" and 0.1
  // gives "0.1".
  append_positional(out, shortest_digits(magnitude), false);
}

std::string number_display_form(double v) {
  std::string out;
  append_number_display(out, v);
  return out;
}

}  // namespace kest
