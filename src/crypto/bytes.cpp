/*
 * Hands wiping and random filling to the sodium library and skips the call for empty ranges.
 * Compares byte strings by OR-ing together every byte difference before testing the result.
 */
#include "crypto/bytes.hpp"

#include "crypto/sodium_library.hpp"

namespace kest::crypto {

void wipe(void* data, std::size_t size) {
  if (size != 0) sodium().sodium_memzero(data, size);
}

void random_fill(std::span<std::uint8_t> out) {
  if (!out.empty()) sodium().randombytes_buf(out.data(), out.size());
}

Bytes random_bytes(std::size_t count) {
  Bytes out(count);
  random_fill(out);
  return out;
}

bool equal_constant_time(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  // The OR of all bytes passes through a volatile, so the result is taken from the finished loop.
  volatile std::uint8_t sink = diff;
  return sink == 0;
}

}  // namespace kest::crypto
