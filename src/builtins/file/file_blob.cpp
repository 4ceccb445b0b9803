// Compact blobs: Base64 text of a zlib stream of little-endian 32-bit
// numbers, and Base64 (or a data URL) written to a file as bytes.
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "builtins/args.hpp"
#include "crypto/base64.hpp"
#include "crypto/inflate.hpp"
#include "builtins/file/file_family.hpp"
#include "builtins/text/text_family.hpp"

namespace kest::builtins {
namespace {

using crypto::Decoded;

ValueList words_to_numbers(std::string_view bytes, bool as_float) {
  ValueList out;
  out.reserve(bytes.size() / 4);
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    std::uint32_t word = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                         static_cast<std::uint32_t>(p[2]) << 16 |
                         static_cast<std::uint32_t>(p[3]) << 24;
    double d = as_float ? static_cast<double>(std::bit_cast<float>(word))
                        : static_cast<double>(static_cast<std::int32_t>(word));
    out.push_back(Value::number(d));
  }
  return out;
}

CallResult blob_failed(std::string_view stage, std::string_view error) {
  std::string line = fmt::format("blob decode failed: {}{}\n", stage, error);
  std::fwrite(line.data(), 1, line.size(), stderr);
  return Value::list(ValueList{});
}

}  // namespace

// blob_i32 reads signed 32-bit integers, blob_f32 32-bit floats.
CallResult blob_numbers_arm(Interpreter&, std::string_view name, ValueList& args, std::uint8_t) {
  std::string text = arg_display_or_default(args, 0, "");
  Decoded raw = crypto::base64_decode(trim_white_space(text));
  if (!raw.error.empty()) return blob_failed("base64: ", raw.error);
  Decoded inflated = crypto::zlib_inflate(raw.bytes, kMaxBlobBytes);
  if (!inflated.error.empty()) return blob_failed("inflate: ", inflated.error);
  return Value::list(words_to_numbers(inflated.bytes, name == "blob_f32"));
}

// The data may be a whole data URL: only the part after its last comma is
// decoded. Parent directories are not created.
CallResult base64_decode_to_file_arm(Interpreter&, std::string_view, ValueList& args,
                                     std::uint8_t) {
  std::string data = arg_display_or_default(args, 0, "");
  std::string path = arg_display_or_default(args, 1, "");
  std::size_t comma = data.rfind(',');
  std::string_view encoded = data;
  if (comma != std::string::npos) encoded.remove_prefix(comma + 1);
  Decoded decoded = crypto::base64_decode(encoded);
  if (!decoded.error.empty()) return Value::boolean(false);
  return Value::boolean(replace_file_contents(path, decoded.bytes) == 0);
}

}  // namespace kest::builtins
