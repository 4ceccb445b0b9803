/*
 * Prepares font files for FreeType: it reads the whole file, derives a display name and a cache
 * folder from the path, and checks the sfnt table directory. check_font_bytes walks from the file
 * or collection header to the first face's table records. It finds the head, hhea and maxp tables
 * through find_table and returns the first failure as a short error name. The big-endian readers
 * do no bounds checks of their own, so a size test comes before every read.
 */
#include "gfx/font_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "host/files.hpp"
#include "host/read_failure.hpp"

namespace kest::gfx {

std::string os_error_text(int err) {
  return fmt::format("{} (os error {})", std::strerror(err), err);
}

FileBytes read_file_bytes(const std::string& path) {
  FileBytes out;
  std::string file;
  // A nonzero result is an errno value; the error text already carries the path, so callers can
  // log it as it stands.
  if (int err = read_regular_file(path, file, kMaxWholeFileBytes)) {
    out.error = fmt::format("{}: {}", path, read_failure_os_text(err));
    return out;
  }
  out.bytes.assign(file.begin(), file.end());
  return out;
}

std::string font_name_from_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return "font";
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

std::string font_cache_token(std::string_view name) {
  if (name.empty()) return "%";
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    auto b = static_cast<unsigned char>(ch);
    // Each escape is two uppercase hex digits, so '/' becomes "%2F" and '%' itself becomes "%25";
    // this keeps escaped names from colliding with plain ones.
    if (b == '%' || b == '@' || b == '/' || b == '\\' || b < 0x20 || b == 0x7F) {
      out += fmt::format("%{:02X}", b);
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

std::int32_t weight_folder_number(float weight) {
  if (std::isnan(weight)) return 0;
  // The bounds are ±2^31 as floats because INT32_MAX has no exact float value; in-range values
  // truncate toward zero, so 450.7 gives the folder "Sans@450".
  if (weight <= -2147483648.0f) return INT32_MIN;
  if (weight >= 2147483648.0f) return INT32_MAX;
  return static_cast<std::int32_t>(weight);
}

}  // namespace

std::string font_cache_dir(std::string_view name, bool variable, float weight) {
  std::string token = font_cache_token(name);
  if (variable) token = fmt::format("{}@{}", token, weight_folder_number(weight));
  return "cache/fonts/" + token;
}

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

constexpr std::uint32_t tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

bool is_face_magic(std::uint32_t m) {
  return m == 0x00010000u || m == tag("OTTO") || m == tag("true");
}

// A table of the directory, or none when it is absent or runs past the end.
struct TableRange {
  std::size_t offset = 0, length = 0;
};
// Each 16-byte record after the 12-byte header holds a tag, checksum, offset and length, and the
// offset counts from the file start, not from the face. The first record with the tag decides the
// result. The length test is written as a subtraction so that offset plus length cannot overflow.
std::optional<TableRange> find_table(const std::vector<std::uint8_t>& b, std::size_t face,
                                     std::uint16_t count, std::uint32_t wanted) {
  for (std::uint16_t i = 0; i < count; ++i) {
    std::size_t rec = face + 12 + std::size_t{i} * 16;
    if (be32(b, rec) != wanted) continue;
    std::size_t off = be32(b, rec + 8), len = be32(b, rec + 12);
    if (off > b.size() || len > b.size() - off) return std::nullopt;
    return TableRange{off, len};
  }
  return std::nullopt;
}

}  // namespace

std::string check_font_bytes(const std::vector<std::uint8_t>& b) {
  if (b.size() < 4) return "UnknownMagic";
  std::uint32_t magic = be32(b, 0);
  std::size_t face = 0;
  if (magic == tag("ttcf")) {
    if (b.size() < 12) return "MalformedFont";
    // A collection that lists zero faces has no face 0 to load.
    if (be32(b, 8) == 0) return "FaceIndexOutOfBounds";
    if (b.size() < 16) return "MalformedFont";
    face = be32(b, 12);
    // The first face's offset must leave room for its own four-byte version tag.
    if (face > b.size() || b.size() - face < 4) return "MalformedFont";
    if (!is_face_magic(be32(b, face))) return "MalformedFont";
  } else if (!is_face_magic(magic)) {
    return "UnknownMagic";
  }
  if (b.size() - face < 12) return "MalformedFont";
  std::uint16_t count = be16(b, face + 4);
  // Dividing the space left, instead of multiplying count by 16, keeps the test free of overflow;
  // with 60 bytes after the header, at most 3 records fit.
  if ((b.size() - face - 12) / 16 < count) return "MalformedFont";

  auto head = find_table(b, face, count, tag("head"));
  if (!head || head->length < 54) return "NoHeadTable";
  // unitsPerEm sits 18 bytes into head, and the 54-byte minimum length covers it.
  std::uint16_t upem = be16(b, head->offset + 18);
  if (upem < 16 || upem > 16384) return "NoHeadTable";
  auto hhea = find_table(b, face, count, tag("hhea"));
  if (!hhea || hhea->length < 36) return "NoHheaTable";
  auto maxp = find_table(b, face, count, tag("maxp"));
  if (!maxp || maxp->length < 6) return "NoMaxpTable";
  std::uint32_t version = be32(b, maxp->offset);
  // Either maxp version is accepted; the glyph count at offset 4 must then be nonzero.
  if (version != 0x00005000u && version != 0x00010000u) return "NoMaxpTable";
  if (be16(b, maxp->offset + 4) == 0) return "NoMaxpTable";
  return {};
}

}  // namespace kest::gfx
