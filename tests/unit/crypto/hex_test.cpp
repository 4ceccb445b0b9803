// Hexadecimal text, 32-byte keys, handles and output-length bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "crypto/hex.hpp"

namespace kest::crypto {
namespace {

TEST(Hex, ReadsPairsAndSkipsTheRest) {
  struct Case {
    const char* text;
    const char* bytes;  // as lowercase hexadecimal
  };
  // Each case pairs an input with the bytes read from it. Together they show that surrounding
  // whitespace, including U+3000 and U+00A0, is ignored, and an odd last digit is dropped. A
  // leading 0x yields only the digits after it, and reading ends at a space between pairs.
  const Case cases[] = {
      {"", ""},
      {"a", ""},
      {"   ", ""},
      {" 0Aff ", "0aff"},
      {"0A ff", "0a"},
      {"abc", "ab"},
      {"zz01", "01"},
      {"0x1f", "1f"},
      {"+f01", "0f01"},
      {"\u00e901", "01"},
      {"\u3000ab\u00a0", "ab"},
      {"\tAB\n", "ab"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encode_hex_lower(hex_to_bytes(c.text)), c.bytes) << '"' << c.text << '"';
}

TEST(Hex, EncodesLowercase) {
  const std::uint8_t bytes[] = {0x00, 0x0a, 0xff, 0x5c};
  EXPECT_EQ(encode_hex_lower(bytes), "000aff5c");
  EXPECT_EQ(encode_hex_lower({}), "");
}

// A key or seed must be exactly 32 bytes; nothing is padded or cut.
TEST(Hex, Key32NeedsExactly32Bytes) {
  // 64 hex digits are 32 bytes, and "aa" reads as 0xaa.
  std::string k64(64, 'a');
  auto key = hex_to_key32(k64);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ((*key)[0], 0xaa);
  // Surrounding whitespace is still allowed, but 62 or 66 digits and a bad last pair are all
  // refused.
  EXPECT_TRUE(hex_to_key32(" " + k64 + "\n").has_value());
  for (std::string bad : {std::string(), std::string("0102"), std::string(62, 'a'),
                          std::string(66, 'a'), std::string(80, 'a'), k64.substr(0, 62) + "zz"})
    EXPECT_FALSE(hex_to_key32(bad).has_value()) << bad;
}

TEST(Hex, HandlesName) {
  // key_index drops the fraction (1.9 gives 1) and clamps negatives and NaN to 0. An index at or
  // past the count, or a huge or infinite one, gives no index.
  EXPECT_EQ(key_index(1.9, 3), 1u);
  EXPECT_EQ(key_index(-3, 3), 0u);
  EXPECT_EQ(key_index(NAN, 3), 0u);
  EXPECT_EQ(key_index(0, 0), std::nullopt);
  EXPECT_EQ(key_index(3, 3), std::nullopt);
  EXPECT_EQ(key_index(1e300, 3), std::nullopt);
  EXPECT_EQ(key_index(INFINITY, 3), std::nullopt);
}

TEST(Hex, OutputLengthsAreBounded) {
  // Output lengths follow the same rules: the fraction is dropped, negatives and NaN give 0, and
  // kMaxOutputLength is the largest accepted value.
  EXPECT_EQ(output_length(2.9), 2u);
  EXPECT_EQ(output_length(-5), 0u);
  EXPECT_EQ(output_length(NAN), 0u);
  EXPECT_EQ(output_length(static_cast<double>(kMaxOutputLength)), kMaxOutputLength);
  EXPECT_EQ(output_length(kMaxOutputLength + 1.0), std::nullopt);
  EXPECT_EQ(output_length(INFINITY), std::nullopt);
}

TEST(Hex, RandomHexHasTwoDigitsPerByte) {
  // 16 random bytes give 32 hex digits, and two draws differ.
  EXPECT_EQ(random_hex(16).size(), 32u);
  EXPECT_EQ(random_hex(0), "");
  EXPECT_NE(random_hex(16), random_hex(16));
}

}  // namespace
}  // namespace kest::crypto
