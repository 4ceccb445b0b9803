/*
 * Converts between bytes and lowercase hexadecimal, reads 32-byte keys from hex text, and turns
 * script-given doubles into list indexes and capped output lengths.
 */
#include "crypto/hex.hpp"

#include <algorithm>
#include <cmath>

#include "host/white_space.hpp"

namespace kest::crypto {

namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode_hex_lower(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The high nibble comes first, so 0x3c becomes "3c".
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

Bytes hex_to_bytes(std::string_view text) {
  std::string_view s = trim_white_space(text);
  Bytes out;
  out.reserve(s.size() / 2);
  for (std::size_t k = 0; k + 1 < s.size(); k += 2) {
    int hi = hex_value(s[k]), lo = hex_value(s[k + 1]);
    // A pair whose second byte is not a digit is dropped whole. When only the first byte is not a
    // digit, a '+' there keeps the second digit as a byte: "+f0a" gives 0x0f, 0x0a, and "zz12"
    // gives 0x12.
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
    // The decoded bytes are wiped on both paths because they may hold key material.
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
  // e.g. handle 2.7 with length 3 names entry 2, handle 3.0 names nothing, and a length of 0 names
  // nothing for any handle.
  handle = std::trunc(handle);
  if (handle >= static_cast<double>(length)) return std::nullopt;
  return static_cast<std::size_t>(handle);
}

std::optional<std::size_t> output_length(double n) {
  if (std::isnan(n) || n < 0) return 0;
  n = std::trunc(n);
  // Exactly kMaxOutputLength is allowed; positive infinity passes the cap and gives nullopt.
  if (n > static_cast<double>(kMaxOutputLength)) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::string random_hex(std::size_t n) {
  Bytes bytes = random_bytes(n);
  return encode_hex_lower(bytes);
}

}  // namespace kest::crypto
