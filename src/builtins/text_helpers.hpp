// Small shared operations behind the text, file, time and process builtins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/host_io.hpp"
#include "runtime/value.hpp"
#include "syntax/utf8.hpp"

namespace kest {


// Characters (Unicode scalar values) before a byte offset of the text.
double byte_to_char_index(std::string_view text, std::size_t byte_offset);

// The pieces between non-overlapping occurrences of a non-empty separator.
ValueList split_to_value_list(std::string_view text, std::string_view separator);
ValueList strings_to_value_list(std::vector<std::string> texts);

// The process arguments, program path first, as texts.
ValueList collect_args_as_values();

// The value of one hexadecimal digit of either case, or -1.
int hex_digit_value(char c);

// An optional "+", then 1+ hex digits of value at most 255; anything else is none.
std::optional<std::uint8_t> parse_hex_byte(std::string_view text);

// URL decoding: %XX escapes and "+" as space; invalid UTF-8 becomes U+FFFD.
std::string percent_decode_text(std::string_view text);


inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// "read_file '{}': {}" and "write_file '{}': {}" with the failure's description.
Flow format_read_file_error(std::string_view path, std::string_view error_text);
Flow format_write_file_error(std::string_view path, std::string_view error_text);

}  // namespace kest
