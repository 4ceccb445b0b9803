// Compact blobs: Base64 text of a zlib stream of little-endian 32-bit
// numbers, and Base64 (or a data URL) written to a file as bytes.
#include <sodium.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "builtins/args.hpp"
#include "builtins/file/file_family.hpp"
#include "builtins/text/text_family.hpp"

namespace kest::builtins {
namespace {

struct Decoded {
  std::string bytes;
  std::string error;  // empty on success
};

// Standard-alphabet Base64 with its canonical "=" padding.
Decoded decode_base64(std::string_view text) {
  Decoded out;
  out.bytes.resize(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.bytes.data()), out.bytes.size(),
                             text.data(), text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL);
  if (rc == 0 && end == text.data() + text.size()) {
    out.bytes.resize(length);
    return out;
  }
  out.bytes.clear();
  // The decoder stops at the first byte outside the alphabet.
  if (rc == 0) {
    auto at = static_cast<std::size_t>(end - text.data());
    out.error =
        fmt::format("invalid symbol {} at offset {}", static_cast<unsigned char>(text[at]), at);
  } else {
    out.error = "invalid length or padding";
  }
  return out;
}

// Inflates a zlib stream (header, DEFLATE data, Adler-32 check), refusing
// output beyond kMaxBlobBytes.
Decoded inflate_zlib(std::string_view data) {
  Decoded out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    out.error = "cannot start the decompressor";
    return out;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::array<char, 65536> buffer;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    std::size_t produced = buffer.size() - z.avail_out;
    if (out.bytes.size() + produced > kMaxBlobBytes) {
      out.error = fmt::format("output larger than {} bytes", kMaxBlobBytes);
      break;
    }
    out.bytes.append(buffer.data(), produced);
    if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && produced < buffer.size())) {
      out.error = "unexpected end of stream";
      break;
    }
  }
  if (out.error.empty() && rc != Z_STREAM_END) {
    out.error = z.msg != nullptr ? z.msg : zError(rc);
  }
  inflateEnd(&z);
  if (!out.error.empty()) out.bytes.clear();
  return out;
}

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
  Decoded raw = decode_base64(trim_white_space(text));
  if (!raw.error.empty()) return blob_failed("base64: ", raw.error);
  Decoded inflated = inflate_zlib(raw.bytes);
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
  Decoded decoded = decode_base64(encoded);
  if (!decoded.error.empty()) return Value::boolean(false);
  return Value::boolean(replace_file_contents(path, decoded.bytes) == 0);
}

}  // namespace kest::builtins
