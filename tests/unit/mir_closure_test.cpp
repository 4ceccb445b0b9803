// Closure lifting: capture analysis, lifted functions, calls of bound closures
// and the program-wide closure names.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/lower_program.hpp"
#include "compiler/lowerer.hpp"
#include "compiler/mir_dump.hpp"
#include "mir_test_support.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

using mir_test::dump_of;
using mir_test::function_names;
using mir_test::lower_text;

std::string joined(const std::vector<std::string>& names) {
  return fmt::format("{}", fmt::join(names, " "));
}

TEST(MirClosure, Captures) {
  struct Case {
    const char* closure;
    const char* captures;
  } cases[] = {
      {"|a| a + k", "k"},
      {"|x| zeta + alpha", "alpha zeta"},             // sorted by bytes
      {"|x| Zeta + alpha + é", "Zeta alpha é"},       // bytes, upper case first
      {"|x| sqrt(x)", "sqrt"},                        // called names too
      {"|x| do { bind y = x y }", "y"},               // a bind inside does not bind
      {"|x| for i in xs { i }", "i xs"},              // nor does a loop variable
      {"|x| match x { n => n + m, _ => q }", "m q"},  // match names do
      {"|x| |y| x + y + z", "z"},                     // inner parameters are bound inside
      {"|x| a::b", "a b"},                            // path segments
      {"|x| x.len(q)", "q"},                          // method names are no names
      {"|x| if c { d } else if e { f } else { g }", "c d e f g"},
      {"|x| while w { v }", "v w"},
      {"|x| [r, s[t]]", "r s t"},
      {"|x| wait h(&x, 0..n)", "h n"},
      {"|x| \"s\" + asm!(\"nop\") + 1 + true + ()", ""},
      {"|a, a| a", ""},
  };
  for (const auto& c : cases) {
    ExprParseResult parsed = parse_expression(c.closure);
    ASSERT_TRUE(parsed.expr) << c.closure << ": " << parsed.error;
    const auto& closure = parsed.expr->as<expr::Closure>();
    EXPECT_EQ(joined(compute_captures(closure.params, *closure.body)), c.captures) << c.closure;
  }
}

TEST(MirClosure, BoundClosureReadsCapturesAtTheCall) {
  // k is bound again in the same scope, so the call passes the local that now holds 2.
  const char* source = "fn f() { bind k = 1 bind g = |a| a + k bind k = 2 g(0) }";
  EXPECT_EQ(dump_of(source, "f"), R"(fn f() arity 0
  _1 k mut
  _2 g mut
  _3 -
bb0:
  _1 = 1
  _2 = @__closure_0
  _1 = 2
  _3 = call @__closure_0(0, _1)
  _0 = _3
  return
)");
  EXPECT_EQ(dump_of(source, "__closure_0"), R"(fn __closure_0(a) arity 2
  _3 -
bb0:
  _3 = add _1, _2
  _0 = _3
  return
)");
}

TEST(MirClosure, ClosureWithoutCapturesIsAValue) {
  // No captures: an ordinary bind of the function's name, and a value call.
  EXPECT_EQ(dump_of("fn f() { bind add = |a, b| a + b add(1, 2) }", "f"), R"(fn f() arity 0
  _1 add mut
  _2 -
bb0:
  _1 = @__closure_0
  _2 = call _1(1, 2)
  _0 = _2
  return
)");
}

TEST(MirClosure, ArgumentsFirstThenCapturesInOrder) {
  const char* source = "fn f(y, x) { bind c = |a, b| a + b + y + x c(1, 2) }";
  EXPECT_EQ(dump_of(source, "__closure_0"), R"(fn __closure_0(a, b) arity 4
  _5 -
  _6 -
  _7 -
bb0:
  _5 = add _1, _2
  _6 = add _5, _4
  _7 = add _6, _3
  _0 = _7
  return
)");
  EXPECT_EQ(dump_of(source, "f"), R"(fn f(y, x) arity 2
  _3 c mut
  _4 -
bb0:
  _3 = @__closure_0
  _4 = call @__closure_0(1, 2, _2, _1)
  _0 = _4
  return
)");
}

TEST(MirClosure, CallsOfBoundClosures) {
  // A capture that is no local at the call is unit; inside the closure a
  // captured function name is a local, so calling it is a value call.
  const char* source = "fn f() { bind s = |a| sqrt(a) s(4) }";
  EXPECT_EQ(dump_of(source, "f"), R"(fn f() arity 0
  _1 s mut
  _2 -
bb0:
  _1 = @__closure_0
  _2 = call @__closure_0(4, ())
  _0 = _2
  return
)");
  EXPECT_EQ(dump_of(source, "__closure_0"), R"(fn __closure_0(a) arity 2
  _3 -
bb0:
  _3 = call _2(_1)
  _0 = _3
  return
)");
  // The binding outlives a later plain bind of the same name.
  EXPECT_EQ(dump_of("fn f(k) { bind g = |a| a + k bind g = 5 g(1) }", "f"), R"(fn f(k) arity 1
  _2 g mut
  _3 -
bb0:
  _2 = @__closure_0
  _2 = 5
  _3 = call @__closure_0(1, _1)
  _0 = _3
  return
)");
  // Used as a value, a bound closure is just the local holding its name.
  EXPECT_EQ(dump_of("fn f(k) { bind g = |a| a + k h(g) }", "f"), R"(fn f(k) arity 1
  _2 g mut
  _3 -
bb0:
  _2 = @__closure_0
  _3 = call @h(_2)
  _0 = _3
  return
)");
}

TEST(MirClosure, DirectCallLiftsBeforeTheArguments) {
  const char* source = "fn f(k) { (|x| x * k)(|y| y) }";
  EXPECT_EQ(dump_of(source, "f"), R"(fn f(k) arity 1
  _2 -
bb0:
  _2 = call @__closure_0(@__closure_1, _1)
  _0 = _2
  return
)");
  EXPECT_EQ(function_names(source), "f __closure_0 __closure_1");
}

TEST(MirClosure, NestedClosuresFollowTheirParent) {
  const char* source = "fn f(k) { bind u = |y| |z| y + z + k u(1) }";
  EXPECT_EQ(function_names(source), "f __closure_0 __closure_1");
  EXPECT_EQ(dump_of(source, "__closure_0"), R"(fn __closure_0(y) arity 2
bb0:
  _0 = @__closure_1
  return
)");
  // Inner captures: k and y, sorted, after the parameter z.
  EXPECT_EQ(dump_of(source, "__closure_1"), R"(fn __closure_1(z) arity 3
  _4 -
  _5 -
bb0:
  _4 = add _3, _1
  _5 = add _4, _2
  _0 = _5
  return
)");
}

TEST(MirClosure, BlockBodiesAndReturns) {
  // A block body is a do expression; its return ends the lifted function.
  EXPECT_EQ(dump_of("fn f() { |x| do { return x } }", "__closure_0"), R"(fn __closure_0(x) arity 1
bb0:
  _0 = _1
  return
bb1:
  _0 = ()
  return
)");
}

TEST(MirClosure, NamesAreUniqueAcrossTheProgram) {
  // One counter for the whole program: every function's first closure gets a
  // new number, and a number whose name a function bears is skipped.
  EXPECT_EQ(function_names("fn a() { |x| x } fn b() { |x| x } bind start = do { |x| x }"),
            "a __closure_0 b __closure_1 __main__ __closure_2");
  EXPECT_EQ(function_names("fn a() { |x| |y| y } fn b() { |x| x }"),
            "a __closure_0 __closure_1 b __closure_2");
  EXPECT_EQ(function_names("fn a() { |x| x } fn __closure_0() { } fn __closure_2() { |z| z }"),
            "a __closure_1 __closure_0 __closure_2 __closure_3");
}

// Large programs are lowered on several threads; the closures of a
// function and of all functions after it still get the names that lowering
// in order gives, wherever the first closure is.
TEST(MirClosure, NamesDoNotDependOnTheThreadsThatLower) {
  for (int with_closure : {-1, 0, 17, 39}) {
    std::string source;
    for (int f = 0; f < 40; ++f) {
      source += "fn f" + std::to_string(f) + "(a) {\n  bind s = a + " + std::to_string(f) + "\n";
      if (f == with_closure || (with_closure >= 0 && f == with_closure + 1)) {
        source += "  bind g = |x| |y| x + y + s\n  bind s = g(1)\n";
      }
      source += "  if s > 3 { bind s = s - 1 }\n  return s\n}\n";
    }
    source += "bind start = do { f0(1) }\n";
    std::vector<Item> items = parse_source(source).items;
    const std::string in_order = dump_program(lower_program(items, "start", 1));
    if (with_closure >= 0) {
      EXPECT_NE(in_order.find("fn __closure_1("), std::string::npos) << with_closure;
    }
    for (unsigned threads : {2U, 8U}) {
      EXPECT_EQ(dump_program(lower_program(items, "start", threads)), in_order)
          << "closures from f" << with_closure << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace kest
