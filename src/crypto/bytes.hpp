// Byte strings shared by the crypto engine: views, fixed-size arrays, a
// buffer that wipes itself, and the system random source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kest::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;

inline ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view text_of(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Overwrites memory in a way the optimiser may not drop.
void wipe(void* data, std::size_t size);

// Fixed-size secret bytes, overwritten with zeros when destroyed.
template <std::size_t N>
struct Secret {
  std::array<std::uint8_t, N> bytes{};

  Secret() = default;
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;
  ~Secret() { wipe(bytes.data(), N); }

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
  ByteView view() const { return bytes; }
};

// Fills `out` from the operating system's random source. A failing source
// ends the program with a message: there is no safe way to go on.
void random_fill(std::span<std::uint8_t> out);
Bytes random_bytes(std::size_t count);

// Equal contents in time that depends only on the length.
bool equal_constant_time(ByteView a, ByteView b);

}  // namespace kest::crypto
