#include "audio/text_scan.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "host/files.hpp"
#include "host/read_failure.hpp"

namespace kest::audio {
namespace {

// Code points with the Unicode White_Space property.
bool is_space_code_point(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length in bytes of a white-space character starting at `i`, else 0.
std::size_t space_at(std::string_view t, std::size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  if (b < 0x80) return is_space_code_point(b) ? 1 : 0;
  if ((b & 0xE0) == 0xC0 && i + 1 < t.size()) {
    const std::uint32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3Fu);
    return is_space_code_point(c) ? 2 : 0;
  }
  if ((b & 0xF0) == 0xE0 && i + 2 < t.size()) {
    const std::uint32_t c = ((b & 0x0Fu) << 12) |
                            ((static_cast<unsigned char>(t[i + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(t[i + 2]) & 0x3Fu);
    return is_space_code_point(c) ? 3 : 0;
  }
  return 0;
}

// Length of a white-space character ending just before `end`, else 0.
std::size_t space_before(std::string_view t, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    const std::size_t start = end - len;
    const auto b = static_cast<unsigned char>(t[start]);
    if (len > 1 && (b & 0xC0) == 0x80) continue;  // still inside the character
    return space_at(t, start) == len ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_space_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = space_at(text, i);
    if (n == 0) break;
    i += n;
  }
  return text.substr(i);
}

std::string_view trim_space(std::string_view text) {
  text = trim_space_start(text);
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(0, end);
}

std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const std::size_t n = space_at(text, i);
    if (n > 0) {
      if (in_word) out.push_back(text.substr(start, i - start));
      in_word = false;
      i += n;
    } else {
      if (!in_word) start = i;
      in_word = true;
      ++i;
    }
  }
  if (in_word) out.push_back(text.substr(start));
  return out;
}

std::optional<std::uint64_t> parse_unsigned_text(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t c = 0, min = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1Fu, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0Fu, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cont = static_cast<unsigned char>(bytes[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

Outcome<std::string> read_file_bytes(const std::string& path) {
  std::string bytes;
  if (int err = read_regular_file(path, bytes, kMaxWholeFileBytes)) {
    return Outcome<std::string>::fail(read_failure_os_text(err));
  }
  return Outcome<std::string>::ok(std::move(bytes));
}

Outcome<std::string> read_text_file(const std::string& path) {
  Outcome<std::string> read = read_file_bytes(path);
  if (read && !is_valid_utf8(*read.value)) return Outcome<std::string>::fail(kNotUtf8Text);
  return read;
}

}  // namespace kest::audio
