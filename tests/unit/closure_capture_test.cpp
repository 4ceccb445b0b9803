// What interpreted closures capture: only the names their bodies can read,
// so that a closure rebound in a loop keeps none of its forerunners alive.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "syntax/free_names.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

std::string joined(const std::vector<std::string>& names) {
  return fmt::format("{}", fmt::join(names, " "));
}

TEST(ClosureCapture, NamesTheBodyCanRead) {
  struct Case {
    const char* closure;
    const char* reads;
  } cases[] = {
      {"|a| a + k", "a k"},                  // a missing argument reads the captured scope
      {"|x| twice(x) + m::f(y)", "x y"},     // called names are no reads
      {"|x| [g][0](x) + h(x)(z)", "g x z"},  // callees that are expressions are
      {"|x| a::b", ""},                      // a path of segments is a text
      {"|x| |y| x + y + z", "x y z"},        // inner parameters read too
      {"|x| do { bind y = x  bind xs = list_push(xs, y)  xs }", "x xs y"},
      {"|x| for i in xs { i + n }", "i n xs"},
      {"|x| match x { n => n + m, Red => q }", "m n q x"},  // a name pattern may not bind
      {"|x| x.len(q)", "q x"},
      {"|x| if c { d } else if e { f } else { g }", "c d e f g"},
  };
  for (const auto& c : cases) {
    ExprParseResult parsed = parse_expression(c.closure);
    ASSERT_TRUE(parsed.expr) << c.closure << ": " << parsed.error;
    const auto& closure = parsed.expr->as<expr::Closure>();
    EXPECT_EQ(joined(free_names(closure.params, *closure.body, CaptureRule::ScopeReads)), c.reads)
        << c.closure;
  }
}

// The value of the entry of `source`, a do block: run as the interpreter runs
// it (on a frame of slots), or with its statements on a plain scope.
Value run_entry(Interpreter& in, const char* source, bool on_slots) {
  ParseResult parsed = parse_source(source);
  EXPECT_TRUE(parsed.ok());
  EXPECT_FALSE(in.register_program(parsed.items));
  const Expr* entry = in.bindings.find("start");
  EXPECT_NE(entry, nullptr);
  if (entry == nullptr) return Value::unit();
  ScopeMap scope = in.globals;
  EvalResult r =
      on_slots ? in.eval(*entry, scope) : in.exec_block(entry->as<expr::Do>().body, scope);
  EXPECT_TRUE(r.ok()) << (r.is_flow() ? r.flow().message : "");
  return r.ok() ? r.take_value() : Value::unit();
}

// A closure rebound a few thousand times beside a text and a list: the
// first one is held by nothing but the test afterwards, and the last one
// holds its one read name.
TEST(ClosureCapture, ARebindingLoopKeepsNoEarlierClosure) {
  const char* source = R"(bind start = do {
    bind i = 0
    bind note = "a text"
    bind xs = [1, 2, 3]
    bind f = |a| a + i
    bind first = f
    while i < 3000 { bind f = |a| a + i  bind i = i + 1 }
    bind pair = [first, f]
    pair
  })";
  for (bool on_slots : {true, false}) {
    Interpreter in(&builtins::library());
    Value pair = run_entry(in, source, on_slots);
    ASSERT_TRUE(pair.is_list()) << on_slots;
    ASSERT_EQ(pair.items().size(), 2u);
    Value first = pair.items()[0];
    Value last = pair.items()[1];
    pair = Value::unit();
    EXPECT_TRUE(first.sole_holder()) << on_slots;
    ASSERT_TRUE(last.is(ValueKind::Fn));
    EXPECT_EQ(last.fn().captured.size(), 1u) << on_slots;
    EvalResult r = in.call_value(last, {Value::number(1)});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().num(), 3000);
  }
}

}  // namespace
}  // namespace kest
