/*
 * Finds Unicode white space in UTF-8 text, and trims or splits text at it. white_space_at decodes
 * one two- or three-byte sequence and tests the code point against the ASCII range or a sorted
 * table. Trimming walks forward with white_space_at and backward with white_space_before, which
 * finds the last lead byte and checks forward again. Splitting moves past other bytes one at a
 * time; continuation and ill-formed bytes never match, so they stay inside pieces.
 */
#include "host/white_space.hpp"

#include <algorithm>
#include <array>

namespace kest {
namespace {

// The White_Space code points outside ASCII, in ascending order.
constexpr std::array<char32_t, 19> kWideSpaces = {
    0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Length of the white-space character ending just before `end`, else 0.
std::size_t white_space_before(std::string_view text, std::size_t end) noexcept {
  // Step back over continuation bytes to the lead byte of the last character.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const auto b = static_cast<unsigned char>(text[end - len]);
    if ((b & 0xC0) == 0x80) continue;
    // The forward length must reach exactly to `end`; a text ending in E3 80 with its third byte
    // missing yields 0.
    return white_space_at(text, end - len) == len ? len : 0;
  }
  // Only continuation bytes within the last four, or none at all.
  return 0;
}

}  // namespace

bool is_white_space(char32_t c) noexcept {
  // Tab, line feed, vertical tab, form feed, carriage return and space.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  // binary_search needs kWideSpaces kept in ascending order.
  return std::binary_search(kWideSpaces.begin(), kWideSpaces.end(), c);
}

std::size_t white_space_at(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
  // Every white-space character outside ASCII takes two or three bytes.
  std::size_t len;
  char32_t c;
  // The largest table entry, U+3000, takes three bytes, so four-byte leads return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, c = lead & 0x0Fu;
  } else {
    return 0;
  }
  if (text.size() - pos < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(pos + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(pos + k) & 0x3Fu);
  }
  // E0 82 A0 decodes to 0xA0 but is an overlong form, so it is refused; C0 and C1 leads already
  // exclude overlong two-byte forms.
  if (len == 3 && c < 0x800) return 0;  // an overlong form
  return is_white_space(c) ? len : 0;
}

std::string_view trim_white_space_start(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (const std::size_t n = white_space_at(text, begin)) begin += n;
  return text.substr(begin);
}

std::string_view trim_white_space(std::string_view text) noexcept {
  text = trim_white_space_start(text);
  std::size_t end = text.size();
  while (const std::size_t n = white_space_before(text, end)) end -= n;
  return text.substr(0, end);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0, start = 0;
  bool in_piece = false;
  while (i < text.size()) {
    // A white-space character closes the open piece, so pieces are never empty.
    if (const std::size_t n = white_space_at(text, i)) {
      if (in_piece) pieces.push_back(text.substr(start, i - start));
      in_piece = false;
      i += n;
    } else {
      if (!in_piece) start = i;
      in_piece = true;
      ++i;
    }
  }
  // A piece still open at the end runs to the end of the text.
  if (in_piece) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace kest
