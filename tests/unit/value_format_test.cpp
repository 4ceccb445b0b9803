// Display and debug forms of values.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/scope.hpp"
#include "runtime/value.hpp"
#include "value_test_support.hpp"

namespace kest {
namespace {

using namespace value_test;
// Builds a list value from the given items.
Value list(ValueList items) { return Value::list(std::move(items)); }

// Builds a struct named "P" with the given fields in order.
Value point(std::vector<std::pair<std::string, Value>> fields) {
  return Value::make_struct("P", std::move(fields));
}

// what names the case in failure output. display and debug are the two expected strings for value.
struct FormCase {
  const char* what;
  Value value;
  std::string display;
  std::string debug;
};

// Display writes numbers in display form and strings raw, and shows a variant by its variant name
// alone. Debug tags every value with its kind, writes numbers in float debug form and strings
// quoted with escapes, and gives structs and variants in full. A field-less struct displays with
// two spaces, "P {  }".
TEST(ValueFormatTest, Forms) {
  const FormCase cases[] = {
      {"integer", num(2.0), "2", "Number(2.0)"},
      {"negative zero", num(-0.0), "0", "Number(-0.0)"},
      {"1e15", num(1e15), "1000000000000000", "Number(1000000000000000.0)"},
      {"below 1e15", num(999999999999999.0), "999999999999999", "Number(999999999999999.0)"},
      {"1e16", num(1e16), "10000000000000000", "Number(1e16)"},
      {"third", num(1.0 / 3.0), "0.3333333333333333", "Number(0.3333333333333333)"},
      {"1e-5", num(0.00001), "0.00001", "Number(1e-5)"},
      {"1e-4", num(0.0001), "0.0001", "Number(0.0001)"},
      {"NaN", num(kNaN), "NaN", "Number(NaN)"},
      {"-inf", num(-kInf), "-inf", "Number(-inf)"},
      {"true", Value::boolean(true), "true", "Bool(true)"},
      {"false", Value::boolean(false), "false", "Bool(false)"},
      {"unit", Value::unit(), "()", "Unit"},
      {"text", str("hi"), "hi", "Str(\"hi\")"},
      {"escapes", str("a\"b\\c\td\re\nf"), "a\"b\\c\td\re\nf", "Str(\"a\\\"b\\\\c\\td\\re\\nf\")"},
      {"NUL and control", Value::str(std::string("x\0y\x01", 4)), std::string("x\0y\x01", 4),
       "Str(\"x\\0y\\u{1}\")"},
      {"single quote and letters", str("it's é"), "it's é", "Str(\"it's é\")"},
      {"empty list", list({}), "[]", "List([])"},
      {"list", list({str("a"), num(1)}), "[a, 1]", "List([Str(\"a\"), Number(1.0)])"},
      {"nested list", list({list({num(1)}), list({})}), "[[1], []]",
       "List([List([Number(1.0)]), List([])])"},
      {"Ok of list of unit", Value::ok(list({Value::unit()})), "Ok([()])", "Ok(List([Unit]))"},
      {"Err", Value::err(str("bad")), "Err(bad)", "Err(Str(\"bad\"))"},
      {"struct without fields", point({}), "P {  }", "Struct { name: \"P\", fields: [] }"},
      {"struct", point({{"x", num(1)}, {"y", str("t")}}), "P { x: 1, y: t }",
       "Struct { name: \"P\", fields: [(\"x\", Number(1.0)), (\"y\", Str(\"t\"))] }"},
      {"variant without payload", Value::variant("Option", "None", {}), "None",
       "Variant { enum_name: \"Option\", variant: \"None\", payload: [] }"},
      {"variant", Value::variant("Shape", "Circle", {num(1), num(2)}), "Circle(1, 2)",
       "Variant { enum_name: \"Shape\", variant: \"Circle\", payload: [Number(1.0), "
       "Number(2.0)] }"},
      {"mixed nesting", list({point({{"s", Value::variant("E", "V", {Value::ok(num(3))})}})}),
       "[P { s: V(Ok(3)) }]",
       "List([Struct { name: \"P\", fields: [(\"s\", Variant { enum_name: \"E\", variant: \"V\", "
       "payload: [Ok(Number(3.0))] })] }])"},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(c.value.to_display_string(), c.display) << c.what;
    EXPECT_EQ(c.value.to_debug_string(), c.debug) << c.what;
  }
}

// fmt_display and fmt_debug write onto the end of the given string, so several values can be
// joined into one buffer.
TEST(ValueFormatTest, FormsAppendToTheSink) {
  std::string out = "x=";
  num(1.5).fmt_display(out);
  out += ' ';
  str("s").fmt_debug(out);
  EXPECT_EQ(out, "x=1.5 Str(\"s\")");
}

// An empty list writes "[]". Otherwise each item is in debug form, separated by ", ".
TEST(ValueFormatTest, DebugValueList) {
  std::string out;
  debug_format_value_list(out, {});
  EXPECT_EQ(out, "[]");
  out.clear();
  debug_format_value_list(out, {num(1), Value::unit(), list({str("a")})});
  EXPECT_EQ(out, "[Number(1.0), Unit, List([Str(\"a\")])]");
}

// A function always displays as "<fn>". Debug lists its parameters, its body statements (an
// expression statement as Expr(...)) and its captured names and values.
TEST(ValueFormatTest, FunctionForms) {
  Stmt use_a{stmt::ExprStmt{make_expr(expr::Ident{"a"})}};
  Stmt return_2{stmt::Return{make_expr(expr::Number{2})}};
  auto body = std::make_shared<Block>(Block{use_a, return_2});
  ScopeMap captured;
  captured.insert("k", str("v"));
  Value f = Value::fn({"a", "b"}, body, captured);
  EXPECT_EQ(f.to_display_string(), "<fn>");
  EXPECT_EQ(f.to_debug_string(),
            "Fn([\"a\", \"b\"], [Expr(Ident(\"a\")), Return(Number(2.0))], {\"k\": Str(\"v\")})");

  // A function without a body writes its statements as "[]", just like an empty block.
  Value bare = Value::fn({}, nullptr, ScopeMap());
  EXPECT_EQ(bare.to_debug_string(), "Fn([], [], {})");
  EXPECT_EQ(list({bare, bare}).to_display_string(), "[<fn>, <fn>]");
}

// The expected text is built from the map's own for_each, so the test holds for whatever order the
// map iterates in, not for insertion order.
TEST(ValueFormatTest, FunctionScopeFollowsMapOrder) {
  ScopeMap captured;
  captured.insert("x", num(1));
  captured.insert("y", list({}));
  captured.insert("z", Value::boolean(true));
  std::string expected = "Fn([], [], {";
  bool first = true;
  captured.for_each([&](Symbol name, const Value& v) {
    if (!first) expected += ", ";
    first = false;
    expected += "\"" + std::string(symbol_name(name)) + "\": " + v.to_debug_string();
  });
  expected += "})";
  EXPECT_EQ(Value::fn({}, nullptr, captured).to_debug_string(), expected);
}

// 100000 wraps around an empty list give 100001 list levels. Each level adds "List([" and "])", 8
// characters, so the debug text is 100001 × 8 long.
TEST(ValueFormatTest, DeepNestingIsWrittenInFull) {
  constexpr std::size_t kDepth = 100000;
  Value v = list({});
  for (std::size_t i = 0; i < kDepth; ++i) v = list({std::move(v)});
  std::string display = v.to_display_string();
  EXPECT_EQ(display, std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));
  std::string debug = v.to_debug_string();
  EXPECT_EQ(debug.size(), (kDepth + 1) * 8);  // "List([" and "])" per level
  EXPECT_EQ(debug.substr(0, 12), "List([List([");

  // Ok wrappers nest the same way: 100000 "Ok(" around the 1, then as many ")".
  Value boxed = num(1);
  for (std::size_t i = 0; i < kDepth; ++i) boxed = Value::ok(std::move(boxed));
  std::string expected;
  for (std::size_t i = 0; i < kDepth; ++i) expected += "Ok(";
  expected += '1';
  expected.append(kDepth, ')');
  EXPECT_EQ(boxed.to_display_string(), expected);
}

}  // namespace
}  // namespace kest
