// Font files before FreeType sees them: reading the bytes, the font's name
// and glyph cache folder, and a small check of the file's table directory
// that names the way a broken file fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::gfx {

// The whole regular file (at most 1 GiB), or "{path}: {description} (os error
// {errno})", or "{path}: not a regular file" for a device or pipe.
struct FileBytes {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
};
FileBytes read_file_bytes(const std::string& path);
// "{description} (os error {errno})" for an errno value.
std::string os_error_text(int err);

// The file stem of the path's last component ("Sans-Bold.otf" -> "Sans-Bold",
// ".hidden" stays, "a." -> "a"), or "font" for an empty path, the root, "." or "..".
std::string font_name_from_path(std::string_view path);

// The font's glyph cache folder: cache/fonts/<name> or, for a variable load,
// cache/fonts/<name>@<weight truncated to 32 bits>. The name is made a safe
// folder token first: '%', '@', '/', '\' and control bytes are percent-escaped and
// the names "", "." and ".." become "%", "%2E" and "%2E%2E", so no name leaves
// the cache folder and no static name can take a weight folder's place.
std::string font_cache_dir(std::string_view name, bool variable, float weight);
std::string font_cache_token(std::string_view name);

// Why bytes are not a usable font, by the names scripts see:
// "UnknownMagic", "MalformedFont", "FaceIndexOutOfBounds", "NoHeadTable",
// "NoHheaTable", "NoMaxpTable". Empty when the first face looks sound.
std::string check_font_bytes(const std::vector<std::uint8_t>& bytes);

}  // namespace kest::gfx
