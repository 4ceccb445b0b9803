// Truth, number conversion, saturating conversions, list sharing and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/scope.hpp"
#include "runtime/value.hpp"
#include "value_test_support.hpp"

namespace kest {
namespace {

using namespace value_test;

// Each case pins is_truthy for one value: zero of either sign, empty text, an empty list, unit,
// false and Err are false, while NaN, a single space, a list holding only unit, Ok around anything
// (even false), functions and fieldless structs and variants are true.
TEST(ValueTest, Truthiness) {
  struct Case {
    const char* what;
    Value value;
    bool truthy;
  };
  const Case cases[] = {
      {"empty text", str(""), false},
      {"one space", str(" "), true},
      {"zero", num(0.0), false},
      {"negative zero", num(-0.0), false},
      {"NaN", num(kNaN), true},
      {"one", num(1), true},
      {"false", Value::boolean(false), false},
      {"true", Value::boolean(true), true},
      {"unit", Value::unit(), false},
      {"empty list", Value::list(ValueList{}), false},
      {"list of unit", Value::list(ValueList{Value::unit()}), true},
      {"Ok(unit)", Value::ok(Value::unit()), true},
      {"Ok(false)", Value::ok(Value::boolean(false)), true},
      {"Err(1)", Value::err(num(1)), false},
      {"fn", Value::fn({}, nullptr, ScopeMap()), true},
      {"struct without fields", Value::make_struct("P", {}), true},
      {"variant without payload", Value::variant("E", "A", {}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.is_truthy(), c.truthy) << c.what;
}

// Accepted forms are an optional sign, digits with the point on either side, an optional exponent,
// leading zeros, and infinity names in any case. Exponents too large give infinity of the same
// sign, and exponents too small give zero, even with a twenty-digit exponent. 9007199254740993 is
// 2^53 + 1, which lies halfway between the doubles 2^53 and 2^53 + 2, so it rounds to the even
// one, 2^53.
TEST(ValueTest, AsNumberAcceptsDecimalTexts) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"3", 3},
      {"3.", 3},
      {".5", 0.5},
      {"-.5", -0.5},
      {"+5", 5},
      {"-2.25", -2.25},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-3", 0.0025},
      {"007", 7},
      {"0.1", 0.1},
      {"INF", kInf},
      {"-Infinity", -kInf},
      {"+inf", kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"1e99999999999999999999", kInf},
      {"0e99999999999999999999", 0.0},
      {"5e-324", 5e-324},
      {"9007199254740993", 9007199254740992.0},  // halfway, rounds to even
  };
  for (const Case& c : cases) {
    EvalResult r = as_number(str(c.text));
    ASSERT_TRUE(r.ok()) << c.text;
    ASSERT_TRUE(r.value().is_number()) << c.text;
    // This is exact equality, so each text must convert to the same double the compiler makes of
    // the matching literal, such as 0.1.
    EXPECT_EQ(r.value().num(), c.expected) << c.text;
  }
  // NaN never equals itself, so these are checked with isnan, and any sign the NaN carries goes
  // unchecked.
  for (const char* text : {"nan", "-nan", "NaN", "+NAN"}) {
    EvalResult r = as_number(str(text));
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_TRUE(std::isnan(r.value().num())) << text;
  }
  EvalResult n = as_number(num(-4.5));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value().num(), -4.5);
}

// Each text must fail as a whole: surrounding or trailing whitespace, hex, an exponent without
// digits, separators, repeated signs or points, non-ASCII digits, a NaN payload, and words that
// only start like inf or nan.
TEST(ValueTest, AsNumberRejectsOtherTexts) {
  const char* texts[] = {"",     "  3",  "3 ",   " ",   "0x10",  "1e",  "1e+",    "e5",
                         ".",    "+",    "-",    "+-1", "1_000", "1,5", "1.2.3",  "infinit",
                         "nanx", "info", "+.e1", "١٢",  "3\n",   "--3", "nan(1)", "i nf"};
  for (const char* text : texts) {
    EvalResult r = as_number(str(text));
    ASSERT_TRUE(r.is_flow()) << text;
    EXPECT_TRUE(r.flow().is_error());
    // The message quotes the text exactly as given, including an empty one.
    EXPECT_EQ(r.flow().message, "cannot convert '" + std::string(text) + "' to number");
  }
}

// Values of other kinds fail with their debug form in the message. to_number reports the failure
// through its returned optional and as_number through a flow, and both must give the same text.
TEST(ValueTest, AsNumberRejectsOtherKinds) {
  struct Case {
    Value value;
    const char* message;
  };
  const Case cases[] = {
      {Value::boolean(true), "expected number, got Bool(true)"},
      {Value::list(ValueList{num(1)}), "expected number, got List([Number(1.0)])"},
      {Value::unit(), "expected number, got Unit"},
      {Value::ok(num(2)), "expected number, got Ok(Number(2.0))"},
  };
  for (const Case& c : cases) {
    double out = 0;
    auto failure = to_number(c.value, out);
    ASSERT_TRUE(failure.has_value()) << c.message;
    EXPECT_EQ(failure->message, c.message);
    EvalResult r = as_number(c.value);
    ASSERT_TRUE(r.is_flow());
    EXPECT_EQ(r.flow().message, c.message);
  }
}

// to_index truncates toward zero and sends negatives, NaN and minus infinity to 0. It saturates at
// 2^64 and above. 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, so it
// converts exactly instead of saturating.
TEST(ValueTest, ToIndexSaturates) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    double in;
    std::uint64_t out;
  };
  const Case cases[] = {
      {0, 0},
      {3.9, 3},
      {-0.5, 0},
      {-1, 0},
      {-kInf, 0},
      {kNaN, 0},
      {kInf, kMax},
      {1e20, kMax},
      {18446744073709551616.0, kMax},
      {9007199254740992.0, 9007199254740992ULL},
      {18446744073709549568.0, 18446744073709549568ULL},  // largest double below 2^64
  };
  for (const Case& c : cases) EXPECT_EQ(to_index(c.in), c.out) << c.in;
}

// to_count truncates toward zero on both sides and saturates at the int64 limits. 2^63 lies one
// past the maximum and saturates, while -2^63 is exactly the minimum.
TEST(ValueTest, ToCountSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    double in;
    std::int64_t out;
  };
  const Case cases[] = {
      {0, 0},
      {3.9, 3},
      {-3.9, -3},
      {kNaN, 0},
      {kInf, kMax},
      {-kInf, kMin},
      {1e19, kMax},
      {-1e19, kMin},
      {9223372036854775808.0, kMax},
      {-9223372036854775808.0, kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(to_count(c.in), c.out) << c.in;
}

// A copy shares the sequence until one side writes; items_mut then gives the writer its own copy
// and leaves the other side untouched.
TEST(ValueTest, ListChangeThroughCopyLeavesOriginal) {
  Value a = Value::list(ValueList{num(1), num(2)});
  Value b = a;
  EXPECT_EQ(&a.items(), &b.items());  // copying shares the sequence
  b.items_mut().push_back(num(3));
  EXPECT_NE(&a.items(), &b.items());
  EXPECT_EQ(a.items().size(), 2u);
  EXPECT_EQ(b.items().size(), 3u);
  EXPECT_EQ(a.to_display_string(), "[1, 2]");
  EXPECT_EQ(b.to_display_string(), "[1, 2, 3]");
}

// With only one holder, items_mut writes in place and the address stays the same.
TEST(ValueTest, UniqueListChangesInPlace) {
  Value a = Value::list(ValueList{num(1)});
  const ValueList* before = &a.items();
  a.items_mut().push_back(num(2));
  EXPECT_EQ(&a.items(), before);
  EXPECT_EQ(a.items().size(), 2u);

  // Once the other holder is gone, the list is unique again.
  { Value b = a; }
  a.items_mut().push_back(num(3));
  EXPECT_EQ(&a.items(), before);
}

// A list made from an existing record shares that record's items, so the first write copies. After
// the record is reset, v holds its copy alone and writes in place.
TEST(ValueTest, ListFromSharedRecord) {
  auto record = Rc<ListObj>::make(ValueList{num(1)});
  Value v = Value::list(record);
  EXPECT_EQ(&v.items(), &record->items);
  v.items_mut().push_back(num(2));  // shared with `record`, so copied
  EXPECT_EQ(record->items.size(), 1u);
  record.reset();
  const ValueList* now = &v.items();
  v.items_mut().push_back(num(3));
  EXPECT_EQ(&v.items(), now);
}

// True when `list` is the only holder of its sequence (a change does not copy).
bool is_sole_holder(Value& list) {
  const ValueList* before = &list.items();
  list.items_mut();
  return &list.items() == before;
}

// Each case wraps the probe 200,000 levels deep with one kind of wrapper, then drops the whole
// chain with a single assignment. A release that recursed once per level would need that many
// nested calls.
TEST(ValueTest, ReleasingDeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 200000;
  Value probe = Value::list(ValueList{});
  struct Case {
    const char* what;
    Value (*wrap)(Value);
  };
  const Case cases[] = {
      {"Ok", [](Value v) { return Value::ok(std::move(v)); }},
      {"Err", [](Value v) { return Value::err(std::move(v)); }},
      {"List",
       [](Value v) {
         return Value::list(ValueList{Value::number(1), std::move(v)});
       }},
      {"Struct",
       [](Value v) {
         std::vector<std::pair<std::string, Value>> fields;
         fields.emplace_back("next", std::move(v));
         return Value::make_struct("Node", std::move(fields));
       }},
      {"Variant", [](Value v) { return Value::variant("L", "Cons", ValueList{std::move(v)}); }},
      {"Fn",
       [](Value v) {
         ScopeMap captured;
         captured.insert("next", std::move(v));
         return Value::fn({"x"}, nullptr, std::move(captured));
       }},
      // One holder holding the same value twice: its count is above one until
      // the holder goes.
      {"List holding one value twice",
       [](Value v) {
         return Value::list(ValueList{v, v});
       }},
      {"Fn capturing one value twice",
       [](Value v) {
         ScopeMap captured;
         captured.insert("a", v);
         captured.insert("b", std::move(v));
         return Value::fn({}, nullptr, std::move(captured));
       }},
  };
  for (const Case& c : cases) {
    // Starting from a copy makes the probe share the innermost list with the chain.
    Value chain = probe;
    // Moving the chain in keeps one holder per level, rather than adding a reference at each step.
    for (int i = 0; i < kDepth; ++i) chain = c.wrap(std::move(chain));
    EXPECT_FALSE(is_sole_holder(probe)) << c.what;
    chain = Value::unit();
    EXPECT_TRUE(is_sole_holder(probe)) << c.what << ": the innermost value was not released";
  }
}

// The inner list is reachable twice from outer, directly and inside the Err. Releasing outer must
// drop both references without destroying the contents that `shared` still holds.
TEST(ValueTest, ReleasingKeepsSharedParts) {
  Value shared = Value::list(ValueList{str("kept")});
  Value outer = Value::ok(Value::list(ValueList{shared, Value::err(shared)}));
  outer = Value::unit();
  EXPECT_TRUE(is_sole_holder(shared));
  EXPECT_EQ(shared.to_display_string(), "[kept]");
}

}  // namespace
}  // namespace kest
