/*
 * Inflates a complete zlib stream held in memory, 64 KiB at a time, and clears the output whenever
 * it reports an error.
 */
#include "crypto/inflate.hpp"

#include <zlib.h>

#include <array>

#include <fmt/format.h>

namespace kest::crypto {

// Inflates a zlib stream (header, DEFLATE data, Adler-32 check), refusing
// output beyond max_bytes.
Decoded zlib_inflate(std::string_view data, std::size_t max_bytes) {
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
    // The size is checked before appending, so the output never grows past max_bytes.
    if (out.bytes.size() + produced > max_bytes) {
      out.error = fmt::format("output larger than {} bytes", max_bytes);
      break;
    }
    out.bytes.append(buffer.data(), produced);
    // Z_BUF_ERROR, or a pass that used all input without filling the buffer and without reaching
    // the stream end, means the input stopped early.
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

}  // namespace kest::crypto
