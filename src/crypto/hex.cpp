#include "crypto/hex.hpp"

#include <algorithm>
#include <cmath>

namespace kest::crypto {

namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Length of the white-space character at the start of s, or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char b = s[0];
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  std::size_t n = b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0;
  char32_t c = n == 2 ? ((b & 0x1f) << 6) | (s[1] & 0x3f)
                      : ((b & 0x0f) << 12) | ((s[1] & 0x3f) << 6) | (s[2] & 0x3f);
  return is_white_space(c) ? n : 0;
}

// Length of the white-space character at the end of s, or 0.
std::size_t trailing_space(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    unsigned char b = s[s.size() - n];
    if (n > 1 || b >= 0x80) {
      if ((b & 0xc0) == 0x80) continue;  // a continuation byte: look further back
      return leading_space(s.substr(s.size() - n)) == n ? n : 0;
    }
    return is_white_space(b) ? 1 : 0;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

std::string encode_hex_lower(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

Bytes hex_to_bytes(std::string_view text) {
  std::string_view s = trim(text);
  Bytes out;
  out.reserve(s.size() / 2);
  for (std::size_t k = 0; k + 1 < s.size(); k += 2) {
    int hi = hex_value(s[k]), lo = hex_value(s[k + 1]);
    if (lo < 0) continue;
    if (hi >= 0)
      out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    else if (s[k] == '+')
      out.push_back(static_cast<std::uint8_t>(lo));
  }
  return out;
}

std::optional<Bytes32> hex_to_key32(std::string_view text) {
  Bytes bytes = hex_to_bytes(text);
  if (bytes.size() != 32) {
    wipe(bytes.data(), bytes.size());
    return std::nullopt;
  }
  Bytes32 key;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  wipe(bytes.data(), bytes.size());
  return key;
}

std::optional<std::size_t> key_index(double handle, std::size_t length) {
  if (std::isnan(handle) || handle < 0) handle = 0;
  handle = std::trunc(handle);
  if (handle >= static_cast<double>(length)) return std::nullopt;
  return static_cast<std::size_t>(handle);
}

std::optional<std::size_t> output_length(double n) {
  if (std::isnan(n) || n < 0) return 0;
  n = std::trunc(n);
  if (n > static_cast<double>(kMaxOutputLength)) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::string random_hex(std::size_t n) {
  Bytes bytes = random_bytes(n);
  return encode_hex_lower(bytes);
}

}  // namespace kest::crypto
