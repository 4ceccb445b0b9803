// Format templates: placeholders, decimals and the fallbacks.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "builtins/text/format_template.hpp"
#include "runtime/value.hpp"
#include "value_test_support.hpp"

namespace kest {
namespace {

using namespace value_test;

// args is what format_template receives: the template first, then the values in order.
struct TemplateCase {
  const char* what;
  ValueList args;
  std::string expected;
};

// Only a precision option, ":." with digits and an optional "+" and trailing "f", changes output,
// and only for numbers; any precision it cannot read gives two decimals. Rounding is of the stored
// binary value, half to even on exact ties: 0.125 is exact and gives 0.12, while 2.675 is stored
// just below and gives 2.67. Placeholders without values vanish, extra values are ignored, and a
// non-text template is shown as it is.
TEST(FormatTemplateTest, Templates) {
  // "{{}}" gives "1}": the first "{" opens a placeholder whose options run to the first "}", and
  // the last "}" is copied.
  const TemplateCase cases[] = {
      {"no arguments", {}, ""},
      {"plain placeholders", {str("x={} y={}"), num(1), num(2.5)}, "x=1 y=2.5"},
      {"three decimals", {str("{:.3}"), num(3.14159)}, "3.142"},
      {"zero decimals, tie to even", {str("{:.0}"), num(2.5)}, "2"},
      {"zero decimals, tie up to even", {str("{:.0}"), num(3.5)}, "4"},
      {"exact binary tie", {str("{:.2}"), num(0.125)}, "0.12"},
      {"not a tie in binary", {str("{:.2}"), num(2.675)}, "2.67"},
      {"trailing f", {str("{:.2f}"), num(1)}, "1.00"},
      {"several trailing f", {str("{:.2ff}"), num(1)}, "1.00"},
      {"plus sign", {str("{:.+3}"), num(1)}, "1.000"},
      {"empty precision", {str("{:.}"), num(1)}, "1.00"},
      {"lone f", {str("{:.f}"), num(1)}, "1.00"},
      {"lone plus", {str("{:.+}"), num(1)}, "1.00"},
      {"minus sign", {str("{:.-1}"), num(1)}, "1.00"},
      {"letters", {str("{:.x}"), num(1)}, "1.00"},
      {"space", {str("{:. 3}"), num(1)}, "1.00"},
      {"beyond 64 bits", {str("{:.99999999999999999999}"), num(1)}, "1.00"},
      {"negative zero", {str("{:.2}"), num(-0.0)}, "-0.00"},
      {"rounds to negative zero", {str("{:.1}"), num(-0.04)}, "-0.0"},
      {"NaN", {str("{:.2}"), num(kNaN)}, "NaN"},
      {"infinities", {str("{:.2} {:.2}"), num(kInf), num(-kInf)}, "inf -inf"},
      {"large", {str("{:.0}"), num(1e21)}, "1000000000000000000000"},
      {"text takes no decimals", {str("{:.2}"), str("7")}, "7"},
      {"other options ignored", {str("{:>8}"), num(5)}, "5"},
      {"colon alone", {str("{:}"), num(1.5)}, "1.5"},
      {"missing value vanishes", {str("a{}b{}c"), num(1)}, "a1bc"},
      {"missing value for options", {str("a{:.2}b")}, "ab"},
      {"double brace is no escape", {str("{{}}"), num(1)}, "1}"},
      {"closing brace copied", {str("x}y")}, "x}y"},
      {"open brace last", {str("ab{"), num(9)}, "ab9"},
      {"open brace last, no value", {str("ab{")}, "ab"},
      {"unclosed options", {str("a{:.3"), num(1)}, "a1.000"},
      {"unclosed other options", {str("a{xyz"), num(1)}, "a1"},
      {"non-text template", {num(42), num(1)}, "42"},
      {"unit template", {Value::unit()}, "()"},
      {"list value", {str("{}"), Value::list({num(1), str("a")})}, "[1, a]"},
      {"list takes no decimals", {str("{:.2}"), Value::list({num(1)})}, "[1]"},
      {"extra values ignored", {str("{}"), num(1), num(2)}, "1"},
      {"multibyte text", {str("π≈{:.2}!"), num(3.14159)}, "π≈3.14!"},
      {"multibyte options", {str("{é}"), num(1)}, "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_template(c.args), c.expected) << c.what;
}

// A precision of 70000 is cut to 65535 digits: "1." plus 65535 zeros.
TEST(FormatTemplateTest, HugePrecisionIsLimited) {
  std::string out = format_template({str("{:.70000}"), num(1)});
  EXPECT_EQ(out.size(), 2u + 65535u);
  EXPECT_EQ(out.substr(0, 4), "1.00");
}

}  // namespace
}  // namespace kest
