// The one UTF-8 check and the one white-space trimmer and splitter of the
// program: multi-byte white space at either end, and bytes that are not
// well-formed UTF-8, which are never white space.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/utf8.hpp"
#include "host/white_space.hpp"

namespace kest {
namespace {

const std::string kIdeographic = "\xE3\x80\x80";  // U+3000
const std::string kNoBreak = "\xC2\xA0";          // U+00A0
const std::string kNextLine = "\xC2\x85";         // U+0085
const std::string kEmSpace = "\xE2\x80\x83";      // U+2003

TEST(Utf8, ValidAndInvalidForms) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
      {"\xFF", false},
      {"\x80", false},
      {"\xC0\x80", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"a\xF0\x9F\x98", false},  // cut short
      {"\xE2\x82z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(WhiteSpace, TheWhiteSpaceProperty) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1F, 'a', 0x84, 0x180E, 0x200B, 0x2060, 0xFEFF};
  for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(WhiteSpace, TrimsEveryWidthAtBothEnds) {
  struct Case {
    std::string text, trimmed, start_trimmed;
  } cases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"ideo" + kIdeographic, "ideo", "ideo" + kIdeographic},
      {kIdeographic + "C4" + kIdeographic, "C4", "C4" + kIdeographic},
      {kNoBreak + "a b" + kEmSpace + kNextLine + kNoBreak, "a b",
       "a b" + kEmSpace + kNextLine + kNoBreak},
      {kIdeographic + kNoBreak + kEmSpace, "", ""},
      // The last character is not white space, though it ends in 0x80.
      {"x\xE2\x82\xAC", "x\xE2\x82\xAC", "x\xE2\x82\xAC"},
      // Ill-formed bytes are kept, and stop the trimming.
      {" \x80 ", "\x80", "\x80 "},
      {"a\xE3\x80", "a\xE3\x80", "a\xE3\x80"},
      {std::string("\xE3\x00\x80", 3) + kIdeographic, std::string("\xE3\x00\x80", 3),
       std::string("\xE3\x00\x80", 3) + kIdeographic},
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x", "\xE0\x80\xA0x"},  // an overlong space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trim_white_space_start(c.text), c.start_trimmed) << c.text;
  }
}

TEST(WhiteSpace, SplitsAtRunsOfWhiteSpace) {
  const std::vector<std::string_view> expected = {"a", "b\xE2\x82\xAC", "c"};
  EXPECT_EQ(split_white_space(kIdeographic + "a " + kNoBreak + "b\xE2\x82\xAC" + kEmSpace + "c" +
                              kIdeographic),
            expected);
  EXPECT_TRUE(split_white_space(kNextLine + " ").empty());
  EXPECT_EQ(white_space_at("a" + kIdeographic, 1), 3u);
  EXPECT_EQ(white_space_at("a" + kIdeographic, 2), 0u);
  EXPECT_EQ(white_space_at("a", 5), 0u);
}

}  // namespace
}  // namespace kest
