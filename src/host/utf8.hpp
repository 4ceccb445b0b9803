// UTF-8 encoding and checking shared by the front end and the engines.
#pragma once

#include <string>
#include <string_view>

namespace kest {

// Appends the UTF-8 form of a code point; a surrogate or a value past
// U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// True when the bytes are well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace kest
