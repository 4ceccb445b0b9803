// The few Unicode services the dialog model and the tree texts need, over
// UTF-8 byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kest::ai {

// The next code point at `pos` (advanced past it); an ill-formed sequence
// reads as one U+FFFD per offending byte run, as ICU decodes it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The White_Space property.
bool is_white_space(char32_t c);
// Alphabetic, or a number (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t c);
// True when the text holds at least one alphanumeric character.
bool has_alphanumeric(std::string_view text);

// The full lower-case mapping of one character, context-free, appended as UTF-8.
void append_lower(std::string& out, char32_t c);
void append_utf8(std::string& out, char32_t c);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kest::ai
