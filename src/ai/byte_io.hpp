// Little-endian byte images: a writer that appends and a reader that never
// reads past the end (every read reports whether its bytes were there).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kest::ai {

// Appends values least significant byte first: u32(0x01020304) writes 04 03 02 01.
class ByteWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) u8(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  // Writes the raw bit pattern, so negative zero and NaN bits come back unchanged from
  // ByteReader::f32.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void bytes(std::string_view b) { out_.append(b); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// A failed read changes neither the cursor nor the target. The caller can test each result or only
// check what it needs.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}
  // pos_ never passes data_.size(), so this subtraction cannot wrap.
  std::size_t remaining() const { return data_.size() - pos_; }
  bool u8(std::uint8_t& v) {
    if (remaining() < 1) return false;
    v = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k)
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[pos_ + k])) << (8 * k);
    pos_ += 4;
    return true;
  }
  bool f32(float& v) {
    std::uint32_t bits = 0;
    if (!u32(bits)) return false;
    v = std::bit_cast<float>(bits);
    return true;
  }
  // out is a view into the reader's data, valid only as long as those bytes live.
  bool bytes(std::size_t n, std::string_view& out) {
    if (remaining() < n) return false;
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace kest::ai
