// Strict decimal numbers in text, shared by the engines' file readers.
#pragma once

#include <optional>
#include <string_view>

namespace kest::host {

// A decimal number in the standard form, read to the nearest f32: optional
// sign, digits with an optional fraction (at least one digit), optional
// exponent, or the words inf, infinity and nan in any case. The whole text
// must have that form (no blanks, no hexadecimal). Past the f32 range,
// overflow reads as infinity and underflow as zero.
std::optional<float> parse_f32_text(std::string_view text);

}  // namespace kest::host
