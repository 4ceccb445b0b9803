// Glyph cache files: one small UTF-8 text file per font name, weight and code
// point (cache/fonts/<name>[@<weight>]/<code point>.kest) holding a glyph's
// contours and advance, so that later runs skip the font entirely.
//
//   # kest glyph — font=<name> cp=<code point> char=<character> adv=<advance>
//   M x y / L x y / Q x1 y1 x y / C x1 y1 x2 y2 x y / Z   (four decimals each)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gfx/glyph_outline_builder.hpp"

namespace kest::gfx {

// "<cache_dir>/<code point>.kest".
std::string glyph_cache_path(std::string_view cache_dir, char32_t code_point);

// The file's whole text. The name and the character are written as they are
// unless they would break the header: control characters, separators that
// end a line, invalid code points and '=' in the name appear as U+XXXX.
std::string format_glyph_cache_text(std::string_view font_name, char32_t code_point,
                                    const GlyphRecord& record);

// Creates the folder and writes the file through a temporary file renamed
// into place, so a reader never sees half a file. Errors are ignored.
void write_glyph_cache_file(std::string_view cache_dir, std::string_view font_name,
                            char32_t code_point, const GlyphRecord& record);

// Parses a file's text (lenient about unknown lines and words, strict about
// missing operands). Rejected: too few operands for M, L, Q or C, text that is
// not UTF-8, and any number that is not finite.
std::optional<GlyphRecord> read_glyph_cache_file(std::string_view text);

// Reads and parses the file at `path`; none when missing, unreadable or rejected.
std::optional<GlyphRecord> load_glyph_cache_file(const std::string& path);

}  // namespace kest::gfx
