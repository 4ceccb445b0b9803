// UTF-8 encoding shared by the front end and the engines.
#pragma once

#include <string>

namespace kest {

// Appends the UTF-8 form of a code point; a surrogate or a value past
// U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

}  // namespace kest
