// Small text readers shared by the music file formats (patch files, LRC
// lyrics, note names): the strict decimal number form and whole-file reading
// with the system's error texts. White space and UTF-8 checks are the host's.
#pragma once

#include "host/number_text.hpp"
#include "host/utf8.hpp"
#include "host/white_space.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/outcome.hpp"

namespace kest::audio {

// Strict decimal numbers (host/number_text.hpp).
using host::parse_f32_text;

// Decimal digits with an optional leading "+", no overflow.
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text);

inline constexpr const char* kNotUtf8Text = "stream did not contain valid UTF-8";

// The whole regular file as bytes (host/files.hpp: no devices or pipes, at
// most 1 GiB); the failure is the system's text, such as
// "No such file or directory (os error 2)", or "not a regular file".
Outcome<std::string> read_file_bytes(const std::string& path);
// The same, then checked as UTF-8 (failure kNotUtf8Text).
Outcome<std::string> read_text_file(const std::string& path);

}  // namespace kest::audio
