// The two-operand operators and structural equality.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/scope.hpp"
#include "runtime/value.hpp"
#include "value_test_support.hpp"

namespace kest {
namespace {

using namespace value_test;
// Short builders that keep the case tables readable.
Value boolean(bool b) { return Value::boolean(b); }
Value list(ValueList items) { return Value::list(std::move(items)); }
Value strct(const char* name, std::vector<std::pair<std::string, Value>> fields) {
  return Value::make_struct(name, std::move(fields));
}
// A function value with one parameter, a null body and an empty scope. It is never called, only
// compared, and the equality table expects it to differ even from itself.
Value fn() { return Value::fn({"x"}, nullptr, ScopeMap()); }

// The result's debug form, or the error message after "error: ".
std::string outcome(InfixOp op, const Value& left, const Value& right) {
  // Folding the error into the string lets one table hold both results and failures, each compared
  // with a single EXPECT_EQ.
  EvalResult r = binary_op(op, left, right);
  if (r.is_flow()) return "error: " + r.flow().message;
  return r.value().to_debug_string();
}

// One row: the operator, both operands and the expected outcome string.
struct OpCase {
  InfixOp op;
  Value left;
  Value right;
  const char* expected;
};

// Rows are not numbered, so a mismatch names the operator and both operands in debug form.
void check(const std::vector<OpCase>& cases) {
  for (const OpCase& c : cases) {
    EXPECT_EQ(outcome(c.op, c.left, c.right), c.expected)
        << infix_op_name(c.op) << " " << c.left.to_debug_string() << " "
        << c.right.to_debug_string();
  }
}

// + joins texts whenever either side is text, turning the other side into its display form (Ok(x),
// [1, 2], ()). Numeric text is not parsed: "3" + 1 gives "31". Without text, the rows show two
// numbers adding, while a list pair or a bool is an error that names both operands.
TEST(OperatorsTest, Addition) {
  check({
      {InfixOp::Add, num(1), num(2), "Number(3.0)"},
      {InfixOp::Add, num(0.1), num(0.2), "Number(0.30000000000000004)"},
      {InfixOp::Add, str("a"), str("b"), "Str(\"ab\")"},
      {InfixOp::Add, str("a"), num(1), "Str(\"a1\")"},
      {InfixOp::Add, num(1), str("a"), "Str(\"1a\")"},
      {InfixOp::Add, str("n="), list({num(1), num(2)}), "Str(\"n=[1, 2]\")"},
      {InfixOp::Add, Value::ok(str("x")), str("!"), "Str(\"Ok(x)!\")"},
      {InfixOp::Add, str(""), Value::unit(), "Str(\"()\")"},
      {InfixOp::Add, num(1), boolean(true), "error: cannot add Number(1.0) and Bool(true)"},
      {InfixOp::Add, list({num(1)}), list({num(2)}),
       "error: cannot add List([Number(1.0)]) and List([Number(2.0)])"},
      {InfixOp::Add, str("3"), num(1), "Str(\"31\")"},
      {InfixOp::Add, num(1), str("3"), "Str(\"13\")"},
  });
}

// The other arithmetic operators do convert numeric text, so "3" - 1 is 2. Division by zero gives
// inf, -inf or NaN rather than an error. % keeps the sign of the left operand: -7 % 3 is -1, 7 %
// -3 is 1, 5.5 % 2 is 1.5, and % 0 is NaN.
TEST(OperatorsTest, Arithmetic) {
  check({
      {InfixOp::Sub, str("3"), num(1), "Number(2.0)"},
      {InfixOp::Sub, num(1), num(3), "Number(-2.0)"},
      {InfixOp::Mul, num(2.5), str("4"), "Number(10.0)"},
      {InfixOp::Div, num(1), num(4), "Number(0.25)"},
      {InfixOp::Div, num(1), num(0), "Number(inf)"},
      {InfixOp::Div, num(-1), num(0), "Number(-inf)"},
      {InfixOp::Div, num(0), num(0), "Number(NaN)"},
      {InfixOp::Rem, num(7), num(3), "Number(1.0)"},
      {InfixOp::Rem, num(-7), num(3), "Number(-1.0)"},
      {InfixOp::Rem, num(7), num(-3), "Number(1.0)"},
      {InfixOp::Rem, num(5.5), num(2), "Number(1.5)"},
      {InfixOp::Rem, num(5), num(0), "Number(NaN)"},
  });
}

// Ordering is numeric even between texts: "10" < "9" is false because 10 < 9, where a text order
// would say true. A NaN operand makes the comparison false, even Ge of NaN with itself.
TEST(OperatorsTest, Comparisons) {
  check({
      {InfixOp::Lt, num(1), num(2), "Bool(true)"},
      {InfixOp::Gt, num(1), num(2), "Bool(false)"},
      {InfixOp::Le, num(2), num(2), "Bool(true)"},
      {InfixOp::Ge, num(1), num(2), "Bool(false)"},
      {InfixOp::Lt, str("10"), str("9"), "Bool(false)"},
      {InfixOp::Lt, num(kNaN), num(1), "Bool(false)"},
      {InfixOp::Ge, num(kNaN), num(kNaN), "Bool(false)"},
      {InfixOp::Le, num(-kInf), num(kInf), "Bool(true)"},
  });
}

// There are two error forms. One is for text that does not read fully as a number; a leading
// space, as in " 2", is enough. The other is for a value of another kind, shown in debug form.
TEST(OperatorsTest, NumericOperandErrors) {
  check({
      {InfixOp::Lt, str("abc"), num(1), "error: cannot convert 'abc' to number"},
      {InfixOp::Lt, boolean(true), num(1), "error: expected number, got Bool(true)"},
      {InfixOp::Sub, num(1), str(" 2"), "error: cannot convert ' 2' to number"},
      {InfixOp::Mul, list({}), num(1), "error: expected number, got List([])"},
      {InfixOp::Rem, num(1), Value::unit(), "error: expected number, got Unit"},
      // The left operand's failure wins.
      {InfixOp::Div, str("x"), boolean(false), "error: cannot convert 'x' to number"},
      {InfixOp::Ge, Value::unit(), str("y"), "error: expected number, got Unit"},
  });
}

// And and Or give a Bool from the truth of both operands rather than returning an operand. From
// these rows, 0, "", Err and an empty list are false, while Ok is true whatever it holds, and NaN
// is true.
TEST(OperatorsTest, AndOr) {
  check({
      {InfixOp::Or, num(0), str(""), "Bool(false)"},
      {InfixOp::And, num(2), str("x"), "Bool(true)"},
      {InfixOp::Or, Value::err(num(1)), boolean(false), "Bool(false)"},
      {InfixOp::Or, str("a"), num(0), "Bool(true)"},
      {InfixOp::And, list({}), num(1), "Bool(false)"},
      {InfixOp::And, Value::ok(boolean(false)), num(kNaN), "Bool(true)"},
  });
}

// Numbers compare with a small tolerance: 1 and 1.0000000000001 (1e-13 apart) are equal, 1 and
// 1.000000001 (1e-9 apart) are not, and 0.1 + 0.2 equals 0.3. NaN and infinity each differ from
// themselves. Values of different kinds are unequal even when they display alike, and structs
// compare field names and values in order.
TEST(OperatorsTest, Equality) {
  // f and shape are each compared with themselves, so the very same value sits on both sides.
  const Value f = fn();
  const Value shape = Value::variant("Shape", "Circle", {num(1)});
  struct Case {
    const char* what;
    Value left;
    Value right;
    bool equal;
  };
  const Case cases[] = {
      {"same texts", str("ab"), str("ab"), true},
      {"different texts", str("ab"), str("abc"), false},
      {"near numbers", num(1), num(1.0000000000001), true},
      {"far numbers", num(1), num(1.000000001), false},
      {"sum of tenths", num(0.1 + 0.2), num(0.3), true},
      {"NaN", num(kNaN), num(kNaN), false},
      {"infinity", num(kInf), num(kInf), false},
      {"zeros", num(0.0), num(-0.0), true},
      {"bools", boolean(true), boolean(true), true},
      {"different bools", boolean(true), boolean(false), false},
      {"units", Value::unit(), Value::unit(), true},
      {"number and text", num(1), str("1"), false},
      {"bool and number", boolean(true), num(1), false},
      {"unit and empty list", Value::unit(), list({}), false},
      {"empty lists", list({}), list({}), true},
      {"lists", list({num(1)}), list({num(1)}), true},
      {"nested lists", list({list({num(1), str("a")}), list({})}),
       list({list({num(1), str("a")}), list({})}), true},
      {"nested lists differ deep", list({list({num(1), str("a")})}),
       list({list({num(1), str("b")})}), false},
      {"lists of other lengths", list({num(1)}), list({num(1), num(1)}), false},
      {"lists within 1e-12", list({num(0.1 + 0.2)}), list({num(0.3)}), true},
      {"list holding NaN", list({num(kNaN)}), list({num(kNaN)}), false},
      {"Ok", Value::ok(num(1)), Value::ok(num(1)), true},
      {"Ok and Err", Value::ok(num(1)), Value::err(num(1)), false},
      {"Err", Value::err(str("e")), Value::err(str("e")), true},
      {"Ok of different values", Value::ok(num(1)), Value::ok(num(2)), false},
      {"Ok and its payload", Value::ok(num(1)), num(1), false},
      {"structs", strct("P", {{"x", num(1)}}), strct("P", {{"x", num(1)}}), true},
      {"structs without fields", strct("P", {}), strct("P", {}), true},
      {"struct names", strct("P", {{"x", num(1)}}), strct("Q", {{"x", num(1)}}), false},
      {"field names", strct("P", {{"x", num(1)}}), strct("P", {{"y", num(1)}}), false},
      {"field order", strct("P", {{"x", num(1)}, {"y", num(2)}}),
       strct("P", {{"y", num(2)}, {"x", num(1)}}), false},
      {"field values", strct("P", {{"x", num(1)}}), strct("P", {{"x", num(2)}}), false},
      {"field counts", strct("P", {{"x", num(1)}}), strct("P", {}), false},
      {"variant with itself", shape, shape, true},
      {"variants", Value::variant("E", "A", {}), Value::variant("E", "A", {}), true},
      {"variant names", Value::variant("E", "A", {}), Value::variant("E", "B", {}), false},
      {"enums", Value::variant("E", "A", {}), Value::variant("F", "A", {}), false},
      {"payloads", Value::variant("E", "A", {num(1)}), Value::variant("E", "A", {num(2)}), false},
      {"payload lengths", Value::variant("E", "A", {num(1)}), Value::variant("E", "A", {}), false},
      {"fn with itself", f, f, false},
      {"lists holding the same fn", list({f}), list({f}), false},
      {"struct and variant", strct("A", {}), Value::variant("A", "A", {}), false},
  };
  // Each row is checked in both orders, so values_equal must be symmetric. It is also checked
  // through the Eq and Ne operators, which must agree with it and with each other.
  for (const Case& c : cases) {
    EXPECT_EQ(values_equal(c.left, c.right), c.equal) << c.what;
    EXPECT_EQ(values_equal(c.right, c.left), c.equal) << c.what << " (swapped)";
    EXPECT_EQ(outcome(InfixOp::Eq, c.left, c.right), c.equal ? "Bool(true)" : "Bool(false)")
        << c.what;
    EXPECT_EQ(outcome(InfixOp::Ne, c.left, c.right), c.equal ? "Bool(false)" : "Bool(true)")
        << c.what;
  }
}

// A nest of one-element lists 100000 deep must compare without exhausting the native stack.
TEST(OperatorsTest, DeepEquality) {
  constexpr int kDepth = 100000;
  Value a = num(1), b = num(1);
  for (int i = 0; i < kDepth; ++i) {
    a = list({std::move(a)});
    b = list({std::move(b)});
  }
  EXPECT_TRUE(values_equal(a, b));
  // list({b}) is one level deeper than a, so the comparison must reach the bottom, where a number
  // meets a list, to find the difference.
  EXPECT_FALSE(values_equal(a, list({b})));
}

}  // namespace
}  // namespace kest
