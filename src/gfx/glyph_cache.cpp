/*
 * Stores each code point's glyph outline as one text file in a cache folder. The file starts with
 * a header comment line giving the font, code point, character and advance, followed by one
 * outline command per line (M, L, Q, C, Z) with four-decimal coordinates. format_glyph_cache_text
 * builds the text, and write_glyph_cache_file stores it through a temporary file that is renamed
 * into place. read_glyph_cache_file parses the text back leniently, and load_glyph_cache_file
 * wraps it with the file read. Header names and characters that could break the line, or the
 * "key=value" reading, are written as U+XXXX escapes.
 */
#include "gfx/glyph_cache.hpp"

#include "host/number_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "gfx/font_file.hpp"
#include "host/files.hpp"
#include "host/utf8.hpp"
#include "host/white_space.hpp"

namespace kest::gfx {

std::string glyph_cache_path(std::string_view cache_dir, char32_t code_point) {
  // The code point is written in decimal, so 65 under "cache" gives "cache/65.kest".
  return fmt::format("{}/{}.kest", cache_dir, static_cast<std::uint32_t>(code_point));
}

namespace {

// Characters that may not appear raw in the header line.
bool needs_escape(char32_t cp) {
  // Covers C0 and C1 controls, the line and paragraph separators, surrogates and values past
  // Unicode, so the header never breaks across lines.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
}

void append_header_char(std::string& out, char32_t cp) {
  if (needs_escape(cp)) {
    // Uses at least four hex digits, so 0x0A prints as U+000A.
    out += fmt::format("U+{:04X}", static_cast<std::uint32_t>(cp));
  } else {
    append_utf8(out, cp);
  }
}

// Decodes one UTF-8 sequence at `i`; none (and i unchanged) when it is not valid.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = b(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len;
  char32_t cp, min;
  // The leading byte picks the length. min is the smallest value needing that length, so overlong
  // forms such as C0 80 are refused below.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += len;
  return cp;
}

void append_name(std::string& out, std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    std::size_t at = i;
    auto cp = decode_utf8(name, i);
    if (!cp) {
      // An invalid byte is written as its own value (a stray 0xFF becomes "U+00FF"), and decoding
      // resumes at the next byte.
      out += fmt::format("U+{:04X}", static_cast<unsigned char>(name[at]));
      i = at + 1;
    } else if (*cp == '=') {
      // "=" is escaped so the font name cannot add a false key=value pair to the header.
      out += "U+003D";
    } else {
      append_header_char(out, *cp);
    }
  }
}

}  // namespace

std::string format_glyph_cache_text(std::string_view font_name, char32_t code_point,
                                    const GlyphRecord& record) {
  std::string out = "# kest glyph \xE2\x80\x94 font=";
  append_name(out, font_name);
  out += fmt::format(" cp={} char=", static_cast<std::uint32_t>(code_point));
  append_header_char(out, code_point);
  out += fmt::format(" adv={:.4f}\n", record.advance);
  for (const GlyphContour& c : record.contours) {
    out += fmt::format("M {:.4f} {:.4f}\n", c.start.x, c.start.y);
    for (const GlyphSegment& s : c.segments) {
      switch (s.kind) {
        case SegmentKind::Line:
          out += fmt::format("L {:.4f} {:.4f}\n", s.p1.x, s.p1.y);
          break;
        case SegmentKind::Quad:
          out += fmt::format("Q {:.4f} {:.4f} {:.4f} {:.4f}\n", s.p1.x, s.p1.y, s.p2.x, s.p2.y);
          break;
        case SegmentKind::Cubic:
          out += fmt::format("C {:.4f} {:.4f} {:.4f} {:.4f} {:.4f} {:.4f}\n", s.p1.x, s.p1.y,
                             s.p2.x, s.p2.y, s.p3.x, s.p3.y);
          break;
      }
    }
    out += "Z\n";
  }
  return out;
}

void write_glyph_cache_file(std::string_view cache_dir, std::string_view font_name,
                            char32_t code_point, const GlyphRecord& record) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(cache_dir), ec);
  std::string text = format_glyph_cache_text(font_name, code_point, record);
  std::string path = glyph_cache_path(cache_dir, code_point);
  // Only the script thread writes, so the process id keeps concurrent runs apart.
  std::string temp = fmt::format("{}.tmp{}", path, static_cast<long>(::getpid()));
  {
    // A pipe left in the temporary's place is refused, not waited for.
    UniqueFd f;
    // Every failure in this function returns silently, leaving no new cache file under the final
    // name.
    if (open_for_writing(temp, O_CREAT | O_TRUNC, 0666, f) != 0) return;
    if (write_all(f.get(), text) != 0 || f.close() != 0) {
      std::filesystem::remove(temp, ec);
      return;
    }
  }
  // The text is written to the temporary file first, so the final name only ever names a complete
  // file.
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

std::optional<GlyphRecord> read_glyph_cache_file(std::string_view text) {
  // A file that is not valid UTF-8 is refused whole.
  if (!is_valid_utf8(text)) return std::nullopt;
  GlyphRecord record;
  // The advance used when the header has no usable "adv=" value.
  record.advance = 0.5f;
  std::optional<GlyphContour> open;
  std::size_t pos = 0;
  // Using <= here, with pos set to size+1 after the last line, reads a final line without a
  // newline exactly once.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> words = split_white_space(line);
    if (words.empty()) continue;
    if (words[0].front() == '#') {
      // The comment is the trimmed line after '#'; only "adv=" is read.
      std::size_t hash = line.find('#');
      std::string_view comment = line.substr(hash + 1);
      std::size_t adv = comment.find("adv=");
      if (adv == std::string_view::npos) continue;
      auto after = split_white_space(comment.substr(adv + 4));
      if (after.empty()) continue;
      // A value that fails to parse keeps the default advance, while a non-finite value refuses
      // the file.
      if (auto v = host::parse_f32_text(after[0])) {
        if (!std::isfinite(*v)) return std::nullopt;
        record.advance = *v;
      }
      continue;
    }
    std::vector<float> ops;
    for (std::size_t k = 1; k < words.size(); ++k) {
      // Words that fail to parse are skipped rather than refused, which shifts the operands: "L x
      // 1 2" reads as a line to (1, 2).
      if (auto v = host::parse_f32_text(words[k])) {
        if (!std::isfinite(*v)) return std::nullopt;
        ops.push_back(*v);
      }
    }
    std::string_view cmd = words[0];
    if (cmd == "M") {
      // A new M closes any contour that is still open.
      if (open) record.contours.push_back(std::move(*open));
      open.reset();
      if (ops.size() < 2) return std::nullopt;
      open = GlyphContour{{ops[0], ops[1]}, {}};
    } else if (cmd == "L") {
      // Segments that come before any M are ignored.
      if (!open) continue;
      if (ops.size() < 2) return std::nullopt;
      open->segments.push_back({SegmentKind::Line, {ops[0], ops[1]}, {}, {}});
    } else if (cmd == "Q") {
      if (!open) continue;
      if (ops.size() < 4) return std::nullopt;
      open->segments.push_back({SegmentKind::Quad, {ops[0], ops[1]}, {ops[2], ops[3]}, {}});
    } else if (cmd == "C") {
      if (!open) continue;
      if (ops.size() < 6) return std::nullopt;
      open->segments.push_back(
          {SegmentKind::Cubic, {ops[0], ops[1]}, {ops[2], ops[3]}, {ops[4], ops[5]}});
    } else if (cmd == "Z") {
      if (open) record.contours.push_back(std::move(*open));
      open.reset();
    }
  }
  // A contour without a closing Z is still kept.
  if (open) record.contours.push_back(std::move(*open));
  return record;
}

std::optional<GlyphRecord> load_glyph_cache_file(const std::string& path) {
  FileBytes file = read_file_bytes(path);
  // Any read error is treated as a missing cache entry.
  if (!file.error.empty()) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  return read_glyph_cache_file(text);
}

}  // namespace kest::gfx
