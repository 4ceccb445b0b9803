// Quoted texts, number notations and UTF-8 decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "syntax/text_forms.hpp"

namespace kest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A double and the exact text that the form under test must produce for it.
struct NumberCase {
  double value;
  std::string text;
};

// Display form never uses an exponent. 1e300 prints as 301 digits, and 5e-324 as a full decimal.
// The sign of -0 and of NaN is dropped. Digits stop where the double reads back, so
// 1.2345678901234567e20 shows 17 significant digits and then zeros.
TEST(TextFormsTest, NumberDisplayForm) {
  const NumberCase cases[] = {
      {2.0, "2"},
      {-0.0, "0"},
      {0.0, "0"},
      {-42.0, "-42"},
      {1e15, "1000000000000000"},
      {-1e15, "-1000000000000000"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "999999999999999.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {1e16, "10000000000000000"},
      {1e20, "100000000000000000000"},
      {1.2345678901234567e20, "123456789012345670000"},
      {1234567890123456.0, "1234567890123456"},
      {1.5e-7, "0.00000015"},
      {1e-5, "0.00001"},
      {kNaN, "NaN"},
      {-kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {1e300, "1" + std::string(300, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(number_display_form(c.value), c.text) << c.text;
  }
  // The append form adds to the end of an existing string instead of returning a new one.
  std::string out = "x=";
  append_number_display(out, 1.5);
  EXPECT_EQ(out, "x=1.5");
}

TEST(TextFormsTest, FloatDebugForm) {
  const NumberCase cases[] = {
      {1.0, "1.0"},
      {2.0, "2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e16, "1e16"},
      {1e-5, "1e-5"},
      {1.5e-5, "1.5e-5"},
      {9.99e-5, "9.99e-5"},
      {0.0001, "0.0001"},
      {-2.5e20, "-2.5e20"},
      {1234567890123456.0, "1234567890123456.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e15, "1000000000000000.0"},
      {123.456, "123.456"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e300, "1e300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(float_debug_form(c.value), c.text) << c.text;
}

TEST(TextFormsTest, QuoteText) {
  const struct {
    std::string_view text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\x01\x1F\x7F", R"("\u{1}\u{1f}\u{7f}")"},
      {"it's", R"("it's")"},
      {"é日本😀", "\"é日本😀\""},
      {"\u0085", R"("\u{85}")"},                  // control
      {"a\u200Bb", R"("a\u{200b}b")"},            // format
      {"\u00A0\u3000", R"("\u{a0}\u{3000}")"},    // space separators
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},  // line and paragraph separators
      {"\u0378", R"("\u{378}")"},                 // unassigned
      {"\U0010FFFF", R"("\u{10ffff}")"},          // unassigned
      {"\uE000", "\"\uE000\""},                   // private use is printable
      {"a\xFF", "\"a\uFFFD\""},                   // an invalid byte
  };
  for (const auto& c : cases) EXPECT_EQ(quote_text(c.text), c.quoted) << c.quoted;
}

// Reads code points until the decoder reports the end. The final position must equal the size, so
// every byte, ill-formed or not, has to be consumed.
std::vector<char32_t> decode_all(std::string_view s) {
  std::vector<char32_t> out;
  size_t pos = 0;
  char32_t c = 0;
  while (next_code_point(s, pos, c)) out.push_back(c);
  EXPECT_EQ(pos, s.size());
  return out;
}

// Each ill-formed byte that cannot start or continue a valid sequence yields its own U+FFFD. An
// overlong pair gives 2, a surrogate 3, and a form above U+10FFFF gives 4. A cut sequence does not
// swallow the ASCII that follows it.
TEST(TextFormsTest, NextCodePoint) {
  constexpr char32_t R = 0xFFFD;
  const struct {
    std::string_view bytes;
    std::vector<char32_t> points;
  } cases[] = {
      {"", {}},
      {"a€😀", {U'a', U'€', U'😀'}},
      {"\xEF\xBF\xBD", {R}},  // a genuine U+FFFD
      {"\xFF", {R}},          // never a lead byte
      {"\x80", {R}},          // lone continuation
      {"\xC3", {R}},          // truncated at the end
      {"\xC3"
       "a",
       {R, U'a'}},                         // truncated before ASCII
      {"\xE2\x82", {R, R}},                // truncated three-byte form
      {"\xC0\x80", {R, R}},                // overlong
      {"\xE0\x80\x80", {R, R, R}},         // overlong
      {"\xED\xA0\x80", {R, R, R}},         // surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.points);

  // At the end of the text the call returns false and leaves pos where it was.
  size_t pos = 3;
  char32_t c = U'x';
  EXPECT_FALSE(next_code_point("abc", pos, c));
  EXPECT_EQ(pos, 3u);
}

}  // namespace
}  // namespace kest
