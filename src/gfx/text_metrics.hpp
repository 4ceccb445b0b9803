// Measuring text in a loaded font and reading glyph outlines as numbers.
// Texts are walked code point by code point: no line breaking, kerning or
// shaping; every code point, a line feed included, advances by its own advance.
#pragma once

#include <string_view>
#include <vector>

#include "gfx/vector_font.hpp"

namespace kest::gfx {

// The next code point of UTF-8 text at `i` (advanced past it); malformed
// bytes give U+FFFD one byte at a time.
char32_t next_text_code_point(std::string_view text, std::size_t& i);
// The first code point, or the space when the text is empty.
char32_t first_code_point_or_space(std::string_view text);

// The glyph's advance in em units (loading it first); 0.5 for a missing glyph.
float glyph_advance(VFont& font, char32_t code_point);
// size x the sum of the advances, summed in order from -0 (so "" gives -0 x size).
float text_width(VFont& font, std::string_view text, float size);

// The outline builtin's tolerance: the argument narrowed to 32 bits and at
// least 0.0001 (NaN too); 0.01 when the script gave none.
float outline_tolerance(const double* given);
// One list per polyline of the first code point's glyph (the space for an
// empty text), holding x0, y0, x1, y1, ... with the closing repeat included.
std::vector<std::vector<double>> glyph_outline_numbers(VFont& font, std::string_view text,
                                                       float tolerance);

}  // namespace kest::gfx
