// UTF-8 checks shared by the whole run-time.
#pragma once

#include <string>
#include <string_view>

namespace kest {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes) noexcept;

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace kest
