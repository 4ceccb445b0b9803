// Picture files through stb_image and stb_image_write, the format chosen by
// the file name's extension.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "gfx/picture.hpp"

namespace kest::gfx {

// Decodes the file to 8-bit RGBA; the error is the system's or the codec's text.
std::variant<Picture, std::string> load_picture(const std::string& path);

// The whole of `image_load`: backslashes become slashes; when the first try
// fails and `retry_dir` is given, retry_dir / path is tried and its outcome
// replaces the first. Appends and returns the index, or writes
// "image_load failed ({path}): {error}" to `log` and returns -1.
double load_picture_into(PictureList& pictures, std::string path,
                         const std::optional<std::string>& retry_dir, std::FILE* log = stderr);

// Encodes width x height pixels of `channels` bytes each (3 RGB or 4 RGBA) in
// the format of the path's extension (png, bmp, tga, jpg/jpeg; any case).
// PNG rows are stored unfiltered at the codec's fastest compression level.
// The error text is empty on success.
std::string encode_picture_file(const std::string& path, const std::uint8_t* pixels,
                                std::uint32_t width, std::uint32_t height, int channels);

// The whole of `image_save`: creates the path's parent folders (ignoring
// failures) and saves; true on success.
bool save_picture(const Picture& picture, const std::string& path);

// Writes bytes to a file, replacing it; the error text
// "{description} (os error {n})", "pipe has no reader" for a pipe that no
// process reads (never waited for), or empty.
std::string write_file_bytes(const std::string& path, const void* data, std::size_t size);

}  // namespace kest::gfx
