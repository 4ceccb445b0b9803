/*
 * Loads picture files into RGBA Pictures and saves pixel buffers in a format picked by the
 * lowercased extension, all through memory. Files are read whole and decoded with stb_image;
 * encoding goes through stb_image_write's callback writers into a byte vector, then one
 * write_file_bytes call. load_picture reads the header first so oversized pictures are refused
 * before decoding; load_picture_into adds path normalising, one retry and a log line; save_picture
 * creates folders and goes through encode_picture_file. Errors come back as text, empty meaning
 * success.
 */
#include "gfx/picture_io.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "gfx/font_file.hpp"
#include "host/files.hpp"

namespace kest::gfx {

std::variant<Picture, std::string> load_picture(const std::string& path) {
  FileBytes file = read_file_bytes(path);
  if (!file.error.empty()) {
    // read_file_bytes names the path; the loader line names it already.
    return file.error.substr(path.size() + 2);
  }
  // stb takes the length as int, so larger files are refused before the cast below.
  if (file.bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::string("file too large");
  int w = 0, h = 0, comp = 0;
  auto len = static_cast<int>(file.bytes.size());
  // Only the header is read here, so the size check runs before any pixel memory is allocated.
  if (!stbi_info_from_memory(file.bytes.data(), len, &w, &h, &comp)) {
    const char* why = stbi_failure_reason();
    return std::string(why ? why : "unknown picture format");
  }
  if (!picture_size_allowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
    return fmt::format("picture too large ({}x{})", w, h);
  }
  // Requesting 4 channels gives RGBA whatever the file holds; the deleter frees the buffer on
  // every return path.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(
      stbi_load_from_memory(file.bytes.data(), len, &w, &h, &comp, 4), stbi_image_free);
  if (!data) {
    const char* why = stbi_failure_reason();
    return std::string(why ? why : "cannot decode picture");
  }
  Picture p;
  p.width = static_cast<std::uint32_t>(w);
  p.height = static_cast<std::uint32_t>(h);
  // Exactly width x height x 4 bytes, the size stb returns for four requested channels.
  p.rgba.assign(data.get(), data.get() + std::size_t{p.width} * p.height * 4);
  return p;
}

double load_picture_into(PictureList& pictures, std::string path,
                         const std::optional<std::string>& retry_dir, std::FILE* log) {
  // Normalised once, so both tries and the log line use the slash form.
  std::replace(path.begin(), path.end(), '\\', '/');
  auto result = load_picture(path);
  if (std::holds_alternative<std::string>(result) && retry_dir) {
    // When path is absolute, std::filesystem's / yields path itself, so the retry repeats the
    // first try.
    result = load_picture((std::filesystem::path(*retry_dir) / path).string());
  }
  if (auto* error = std::get_if<std::string>(&result)) {
    std::string line = fmt::format("image_load failed ({}): {}\n", path, *error);
    std::fputs(line.c_str(), log);
    return -1;
  }
  // Indices are exact in a double up to 2^53.
  return static_cast<double>(pictures.add(std::move(std::get<Picture>(result))));
}

std::string write_file_bytes(const std::string& path, const void* data, std::size_t size) {
  int error = write_whole_file(path, std::string_view(static_cast<const char*>(data), size));
  return error == 0 ? std::string() : write_failure_os_text(error);
}

namespace {

// Each chunk stb_image_write emits is appended to the vector passed as context.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // ASCII-only lowercasing: .PNG and .Png both match .png.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

}  // namespace

std::string encode_picture_file(const std::string& path, const std::uint8_t* pixels,
                                std::uint32_t width, std::uint32_t height, int channels) {
  if (width == 0 || height == 0) return "empty picture";
  // Keeps the row stride w * channels within int for up to 4 channels.
  if (width > INT_MAX / 4 || height > INT_MAX) return "picture too large";
  auto w = static_cast<int>(width), h = static_cast<int>(height);
  std::vector<std::uint8_t> bytes;
  std::string ext = lower_extension(path);
  int ok = 0;
  if (ext == ".png") {
    // Every row unfiltered and the codec's fastest level: for rendered frames
    // (flat fills, gradients, text) this is several times faster than trying
    // all five filters per row, at about the same size. The codec keeps these
    // settings in its own globals, so they are set before every call.
    stbi_write_force_png_filter = 0;
    stbi_write_png_compression_level = 5;
    ok = stbi_write_png_to_func(append_bytes, &bytes, w, h, channels, pixels, w * channels);
  } else if (ext == ".bmp") {
    ok = stbi_write_bmp_to_func(append_bytes, &bytes, w, h, channels, pixels);
  } else if (ext == ".tga") {
    ok = stbi_write_tga_to_func(append_bytes, &bytes, w, h, channels, pixels);
  } else if (ext == ".jpg" || ext == ".jpeg") {
    // 90 is the quality handed to the JPEG encoder.
    ok = stbi_write_jpg_to_func(append_bytes, &bytes, w, h, channels, pixels, 90);
  } else {
    return fmt::format("unsupported picture format '{}'", ext);
  }
  if (!ok) return "cannot encode picture";
  // Nothing is written unless encoding succeeded, so a failed encode leaves an existing file as it
  // was.
  return write_file_bytes(path, bytes.data(), bytes.size());
}

bool save_picture(const Picture& picture, const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    // The error_code overload does not throw; a folder that could not be made shows up as the
    // write's failure.
    std::filesystem::create_directories(parent, ec);
  }
  // A buffer shorter than its stated size is refused before the encoder reads it.
  if (picture.rgba.size() < std::size_t{picture.width} * picture.height * 4) return false;
  return encode_picture_file(path, picture.rgba.data(), picture.width, picture.height, 4).empty();
}

}  // namespace kest::gfx
