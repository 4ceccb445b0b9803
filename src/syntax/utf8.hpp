// Lossy UTF-8 decoding for texts that reach scripts from outside.
#pragma once

#include <string>
#include <string_view>

namespace kest {

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace kest
