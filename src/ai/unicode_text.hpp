// The few Unicode services the dialog model and the tree texts need, over
// UTF-8 byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/utf8.hpp"
#include "host/white_space.hpp"

namespace kest::ai {

// The next code point at `pos` (advanced past it); an ill-formed sequence
// reads as one U+FFFD per offending byte run, as ICU decodes it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Alphabetic, or a number (general categories Nd, Nl, No).
bool is_alphanumeric(char32_t c);
// True when the text holds at least one alphanumeric character.
bool has_alphanumeric(std::string_view text);

// The full lower-case mapping of one character, context-free, appended as UTF-8.
void append_lower(std::string& out, char32_t c);
void append_utf8(std::string& out, char32_t c);

}  // namespace kest::ai
