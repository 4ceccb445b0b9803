// Unicode white space (the White_Space property) over UTF-8 text, for every
// reader in the program that trims or splits at it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kest {

// True for the code points with the White_Space property.
bool is_white_space(char32_t c) noexcept;

// Length in bytes of the white-space character that starts at `pos`, else 0.
// Bytes that do not form well-formed UTF-8 are never white space.
std::size_t white_space_at(std::string_view text, std::size_t pos) noexcept;

// The text without white space at both ends, or at its start only.
std::string_view trim_white_space(std::string_view text) noexcept;
std::string_view trim_white_space_start(std::string_view text) noexcept;

// The pieces between runs of white space, none empty.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace kest
