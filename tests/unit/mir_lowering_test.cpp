// Lowering of functions, statements and expressions to MIR, checked through
// the text dump of the lowered function.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mir_test_support.hpp"

namespace kest {
namespace {

using mir_test::dump_of;
using mir_test::function_names;
using mir_test::lower_text;

struct Case {
  const char* what;
  const char* source;
  const char* expected;  // dump of function f; a leading newline is ignored
};

// Compares the dump of one function, f unless a name is given, with the expected text, and reports
// the description and source on a mismatch. Only one leading newline is dropped, so a raw string
// may start on its own line; the trailing newline stays part of the expected dump.
void check(const std::vector<Case>& cases, const char* name = "f") {
  for (const Case& c : cases) {
    std::string expected = c.expected;
    if (!expected.empty() && expected[0] == '\n') expected.erase(0, 1);
    EXPECT_EQ(dump_of(c.source, name), expected) << c.what << "\nsource: " << c.source;
  }
}

// In a dump, after the header, each non-parameter local gets a line with its id, its name or -,
// and mut for names and for locals written more than once. _0 is the result and parameters are _1
// up to the arity, so fn f(x) lists none. Text and asm temporaries are the only locals here
// preceded by declare, and they are never mut, as expect_well_formed requires. In the fourth case
// g is fetched once into _1 until bind g creates _3, and the entry start is read as @start.
TEST(MirLowering, LiteralsAndNames) {
  check({
      {"a text literal declares its temporary first", "fn f() { \"abc\" }", R"(
fn f() arity 0
  _1 -
bb0:
  declare _1
  _1 = "abc"
  _0 = _1
  return
)"},
      {"numbers, truth values and unit are plain operands; a closing bind yields nothing",
       "fn f() { bind a = 2.5 bind b = true bind c = () }", R"(
fn f() arity 0
  _1 a mut
  _2 b mut
  _3 c mut
bb0:
  _1 = 2.5
  _2 = true
  _3 = ()
  return
)"},
      {"a name that is neither local nor global is a reference by name", "fn f() { print }", R"(
fn f() arity 0
bb0:
  _0 = @print
  return
)"},
      {"globals are read by name until bound locally; the entry is no global",
       "bind g = 1 bind start = do { } fn f() { bind a = g bind g = 2 bind b = start g }", R"(
fn f() arity 0
  _1 -
  _2 a mut
  _3 g mut
  _4 b mut
bb0:
  _1 = call @__kest_global("g")
  _2 = _1
  _3 = 2
  _4 = @start
  _0 = _3
  return
)"},
      {"paths join their segments", "fn f() { a::b::c }", R"(
fn f() arity 0
bb0:
  _0 = @a::b::c
  return
)"},
      {"an empty body only returns", "fn f(x) { }", R"(
fn f(x) arity 1
bb0:
  return
)"},
  });
}

// With parameters a and b as _1 and _2, each operator's temporary is _3, and the entry block holds
// only that statement and the copy into _0, so statement 0 is the operation. Unary minus becomes
// subtraction from 0. A failing ASSERT here ends the whole test, not just the one case.
TEST(MirLowering, OperatorsMapToTheirKinds) {
  struct OpCase {
    const char* source;
    const char* statement;
  } cases[] = {
      {"a + b", "_3 = add _1, _2"},
      {"a - b", "_3 = sub _1, _2"},
      {"a * b", "_3 = mul _1, _2"},
      {"a / b", "_3 = div _1, _2"},
      {"a % b", "_3 = rem _1, _2"},
      {"a == b", "_3 = eq _1, _2"},
      {"a != b", "_3 = ne _1, _2"},
      {"a < b", "_3 = lt _1, _2"},
      {"a > b", "_3 = gt _1, _2"},  // the parser numbers > before <=
      {"a <= b", "_3 = le _1, _2"},
      {"a >= b", "_3 = ge _1, _2"},
      {"a && b", "_3 = and _1, _2"},
      {"a || b", "_3 = or _1, _2"},
      {"-a", "_3 = sub 0, _1"},
      {"!a", "_3 = not _1"},  // the truth test, not a comparison with false
  };
  for (const OpCase& c : cases) {
    MirProgram p = lower_text(std::string("fn f(a, b) { ") + c.source + " }");
    ASSERT_EQ(p.functions.size(), 1u);
    const MirBlock& entry = p.functions[0].blocks[0];
    ASSERT_EQ(entry.statements.size(), 2u) << c.source;
    EXPECT_EQ(dump_statement(entry.statements[0]), c.statement) << c.source;
  }
}

// A range expression lowers to a two-element list of its bounds, &x to a plain copy of _1, and the
// awaited call to () with no call statement. The index 1 stays a constant operand. In the second
// case the outer do yields y's local _2, while the trailing do ends with a bind, so the function
// yields ().
TEST(MirLowering, CompoundValues) {
  check({
      {"range, list, index, reference, await, asm, not and negation",
       "fn f(x) { bind a = 0..x bind b = [x, \"s\"] bind c = b[1] bind d = &x "
       "bind e = wait g(x) bind h = asm!(\"nop\") bind i = !x bind j = -x }",
       R"(
fn f(x) arity 1
  _2 -
  _3 a mut
  _4 -
  _5 -
  _6 b mut
  _7 -
  _8 c mut
  _9 d mut
  _10 e mut
  _11 -
  _12 h mut
  _13 -
  _14 i mut
  _15 -
  _16 j mut
bb0:
  _2 = list [0, _1]
  _3 = _2
  declare _4
  _4 = "s"
  _5 = list [_1, _4]
  _6 = _5
  _7 = index _6, 1
  _8 = _7
  _9 = _1
  _10 = ()
  declare _11
  _11 = asm "nop"
  _12 = _11
  _13 = not _1
  _14 = _13
  _15 = sub 0, _1
  _16 = _15
  return
)"},
      {"a do block yields its last expression, or unit",
       "fn f(x) { bind a = do { bind y = 1 y } do { bind z = 2 } }", R"(
fn f(x) arity 1
  _2 y mut
  _3 a mut
  _4 z mut
bb0:
  _2 = 1
  _3 = _2
  _4 = 2
  _0 = ()
  return
)"},
  });
}

// The callee is the operand _1 for parameter h, the value fetched by @__kest_global for global g,
// and a named reference such as @foo otherwise. For method calls the receiver is the first
// argument, and the callee is named receiver.method, path.method with the path itself passed as
// @m::k, or value.method for any other expression. A field read x.f also lowers to a call, and &&
// computes g() before the and with no jump.
TEST(MirLowering, Calls) {
  check({
      {"calls through a local, through a global and by name",
       "bind g = 1 bind start = do {} fn f(h) { bind a = h(1) bind b = g(2) bind c = foo(3, h) }",
       R"(
fn f(h) arity 1
  _2 -
  _3 a mut
  _4 -
  _5 -
  _6 b mut
  _7 -
  _8 c mut
bb0:
  _2 = call _1(1)
  _3 = _2
  _4 = call @__kest_global("g")
  _5 = call _4(2)
  _6 = _5
  _7 = call @foo(3, _1)
  _8 = _7
  return
)"},
      {"method calls name the receiver, a path, or \"value\"; the receiver comes first",
       "fn f(x) { bind a = x.len() bind b = m::k.f(1) bind c = (1 + 2).g() bind d = x.f }", R"(
fn f(x) arity 1
  _2 -
  _3 a mut
  _4 -
  _5 b mut
  _6 -
  _7 -
  _8 c mut
  _9 -
  _10 d mut
bb0:
  _2 = call @x.len(_1)
  _3 = _2
  _4 = call @m::k.f(@m::k, 1)
  _5 = _4
  _6 = add 1, 2
  _7 = call @value.g(_6)
  _8 = _7
  _9 = call @x.f(_1)
  _10 = _9
  return
)"},
      {"and evaluates both sides", "fn f(a) { a && g() }", R"(
fn f(a) arity 1
  _2 -
  _3 -
bb0:
  _2 = call @g()
  _3 = and _1, _2
  _0 = _3
  return
)"},
  });
}

// An if lowers to a switch on the condition, with value 1 going to the then block and anything
// else to the else block. The join, created first as bb1, copies the shared mutable result into
// _0. Branch blocks are numbered after the join, so an else-if chain reuses bb1 and one result
// local. In the third case y's local is set to () before the switch, so the join reads a defined
// value when the branch did not run.
TEST(MirLowering, If) {
  check({
      {"without else the result is unit", "fn f(c) { if c { 1 } }", R"(
fn f(c) arity 1
  _2 - mut
bb0:
  switch _1 [1 => bb2] else bb3
bb1:
  _0 = _2
  return
bb2:
  _2 = 1
  goto bb1
bb3:
  _2 = ()
  goto bb1
)"},
      {"else-if chains share the result and the join",
       "fn f(a, b) { if a { 1 } else if b { 2 } else { 3 } }", R"(
fn f(a, b) arity 2
  _3 - mut
bb0:
  switch _1 [1 => bb2] else bb3
bb1:
  _0 = _3
  return
bb2:
  _3 = 1
  goto bb1
bb3:
  switch _2 [1 => bb4] else bb5
bb4:
  _3 = 2
  goto bb1
bb5:
  _3 = 3
  goto bb1
)"},
      {"a name bound in a branch stays a local after it, unit where the branch did not run",
       "fn f(c) { if c { bind y = 1 } y }",
       R"(
fn f(c) arity 1
  _2 - mut
  _3 y mut
bb0:
  _3 = ()
  switch _1 [1 => bb2] else bb3
bb1:
  _0 = _3
  return
bb2:
  _3 = 1
  _2 = ()
  goto bb1
bb3:
  _2 = ()
  goto bb1
)"},
  });
}

// A name bound in only some branches gets a first value before the switch. That is the global's
// current value for g, or, in the for case, the enclosing t copied into _6 at the top of each
// pass, so a pass where i is 0 prints the parameter. When every branch binds the name, no first
// value is written. The while case fetches g before bb1, so the loop test and the body share one
// local.
TEST(MirLowering, NamesWhoseBindMayNotHaveRun) {
  check({
      {"a global bound in a branch is read through the global until then",
       "bind g = 1 fn f(c) { if c { bind g = 2 } g }", R"(
fn f(c) arity 1
  _2 - mut
  _3 g mut
bb0:
  _3 = call @__kest_global("g")
  switch _1 [1 => bb2] else bb3
bb1:
  _0 = _3
  return
bb2:
  _3 = 2
  _2 = ()
  goto bb1
bb3:
  _2 = ()
  goto bb1
)"},
      {"bound on every path, it needs no first value",
       "bind g = 1 fn f(c) { if c { bind g = 2 } else { bind g = 3 } g }", R"(
fn f(c) arity 1
  _2 - mut
  _3 g mut
bb0:
  switch _1 [1 => bb2] else bb3
bb1:
  _0 = _3
  return
bb2:
  _3 = 2
  _2 = ()
  goto bb1
bb3:
  _3 = 3
  _2 = ()
  goto bb1
)"},
      {"a name of the enclosing scope bound in a branch of a for body is set again each pass",
       "fn f(t) { for i in 0..2 { if i { bind t = 5 } print(t) } }", R"(
fn f(t) arity 1
  _2 i mut
  _3 -
  _4 -
  _5 - mut
  _6 t mut
  _7 -
  _8 -
  _9 -
bb0:
  _2 = 0
  _3 = 2
  goto bb1
bb1:
  _4 = lt _2, _3
  switch _4 [1 => bb2] else bb3
bb2:
  _6 = _1
  switch _2 [1 => bb5] else bb6
bb3:
  _0 = ()
  return
bb4:
  _7 = call @print(_6)
  _8 = _2
  _2 = add _2, 1
  _9 = gt _2, _8
  switch _9 [1 => bb1] else bb3
bb5:
  _6 = 5
  _5 = ()
  goto bb4
bb6:
  _5 = ()
  goto bb4
)"},
      {"a while that binds a global makes its local before the loop",
       "bind g = 1 fn f() { while g < 3 { bind g = g + 1 } }", R"(
fn f() arity 0
  _1 g mut
  _2 -
  _3 -
  _4 -
bb0:
  _1 = call @__kest_global("g")
  goto bb1
bb1:
  _2 = lt _1, 3
  _3 = _2
  switch _3 [1 => bb2] else bb3
bb2:
  _4 = add _1, 1
  _1 = _4
  goto bb1
bb3:
  _0 = ()
  return
)"},
  });
}

// bb1 is a separate loop head: each pass recomputes lt, copies it to _3 and switches, and the body
// jumps back to bb1.
TEST(MirLowering, While) {
  check({
      {"the condition is copied into a temporary and tested each pass",
       "fn f(c) { while c < 3 { bind c = c + 1 } }", R"(
fn f(c) arity 1
  _2 -
  _3 -
  _4 -
bb0:
  goto bb1
bb1:
  _2 = lt _1, 3
  _3 = _2
  switch _3 [1 => bb2] else bb3
bb2:
  _4 = add _1, 1
  _1 = _4
  goto bb1
bb3:
  _0 = ()
  return
)"},
      // The branch must end the block the condition ended in (bb4 here);
      // ending bb1 would drop the inner if's branch and leave bb4 open.
      {"a condition with control flow of its own",
       "fn f(a, b) { while if a { b } else { false } { print(1) } }", R"(
fn f(a, b) arity 2
  _3 - mut
  _4 -
  _5 -
bb0:
  goto bb1
bb1:
  switch _1 [1 => bb5] else bb6
bb2:
  _5 = call @print(1)
  goto bb1
bb3:
  _0 = ()
  return
bb4:
  _4 = _3
  switch _4 [1 => bb2] else bb3
bb5:
  _3 = _2
  goto bb4
bb6:
  _3 = false
  goto bb4
)"},
  });
}

// For a written range the counter starts at the start value and the end is copied once into _3.
// After each body the old counter is saved, 1 is added, and the loop goes on only if the new value
// is greater: 2.5 becomes 3.5, and 3.5 > 2.5 continues. A range in a variable uses len once, a
// hidden mutable counter _5 from 0, and index _3, _5 per element. In the third case z becomes @z
// after the loop, and the return leaves bb4 unreached.
TEST(MirLowering, For) {
  check({
      {"a written range counts from its start, the end evaluated once, until a step no longer "
       "moves",
       "fn f(n) { for i in 2.5..n { print(i) } }", R"(
fn f(n) arity 1
  _2 i mut
  _3 -
  _4 -
  _5 -
  _6 -
  _7 -
bb0:
  _2 = 2.5
  _3 = _1
  goto bb1
bb1:
  _4 = lt _2, _3
  switch _4 [1 => bb2] else bb3
bb2:
  _5 = call @print(_2)
  _6 = _2
  _2 = add _2, 1
  _7 = gt _2, _6
  switch _7 [1 => bb1] else bb3
bb3:
  _0 = ()
  return
)"},
      {"a range held in a variable is a two-element list",
       "fn f() { bind r = 0..3 for i in r { i } }",
       R"(
fn f() arity 0
  _1 -
  _2 r mut
  _3 -
  _4 -
  _5 - mut
  _6 i mut
  _7 -
bb0:
  _1 = list [0, 3]
  _2 = _1
  _3 = _2
  _4 = call @len(_3)
  _5 = 0
  goto bb1
bb1:
  _7 = lt _5, _4
  switch _7 [1 => bb2] else bb3
bb2:
  _6 = index _3, _5
  _5 = add _5, 1
  goto bb1
bb3:
  _0 = ()
  return
)"},
      {"binds in the body shadow until the loop ends; names first bound there vanish",
       "fn f() { bind x = 1 for i in 0..2 { bind x = 2 bind z = 3 } return [x, z] }", R"(
fn f() arity 0
  _1 x mut
  _2 i mut
  _3 -
  _4 -
  _5 x mut
  _6 z mut
  _7 -
  _8 -
  _9 -
bb0:
  _1 = 1
  _2 = 0
  _3 = 2
  goto bb1
bb1:
  _4 = lt _2, _3
  switch _4 [1 => bb2] else bb3
bb2:
  _5 = 2
  _6 = 3
  _7 = _2
  _2 = add _2, 1
  _8 = gt _2, _7
  switch _8 [1 => bb1] else bb3
bb3:
  _9 = list [_1, @z]
  _0 = _9
  return
bb4:
  return
)"},
      {"the loop variable stays bound after the loop, and a later bind writes it",
       "fn f(x) { for x in 0..2 { bind y = x } bind x = 5 x }", R"(
fn f(x) arity 1
  _2 x mut
  _3 -
  _4 -
  _5 y mut
  _6 -
  _7 -
bb0:
  _2 = 0
  _3 = 2
  goto bb1
bb1:
  _4 = lt _2, _3
  switch _4 [1 => bb2] else bb3
bb2:
  _5 = _2
  _6 = _2
  _2 = add _2, 1
  _7 = gt _2, _6
  switch _7 [1 => bb1] else bb3
bb3:
  _2 = 5
  _0 = _2
  return
)"},
  });
}

// A match copies the scrutinee into _2 and sets the result _3 to () first. Each constant arm
// becomes an eq test and a switch, while arms with a constructor pattern produce no code. A name
// or wildcard arm goes straight to its body and drops every later arm, so _ => 9 never appears.
// The last case shows n's local _4 still readable after the match.
TEST(MirLowering, Match) {
  check({
      {"constant arms compare, constructor and variant arms are skipped, a name arm ends it",
       "fn f(v) { match v { 1 => \"one\", \"a\" => 2, true => 3, ok(x) => 4, Some(y) => 5, "
       "n => n, _ => 9 } }",
       R"(
fn f(v) arity 1
  _2 -
  _3 - mut
  _4 -
  _5 -
  _6 -
  _7 -
  _8 n mut
bb0:
  _2 = _1
  _3 = ()
  _4 = eq _2, 1
  switch _4 [1 => bb2] else bb3
bb1:
  _0 = _3
  return
bb2:
  declare _5
  _5 = "one"
  _3 = _5
  goto bb1
bb3:
  _6 = eq _2, "a"
  switch _6 [1 => bb4] else bb5
bb4:
  _3 = 2
  goto bb1
bb5:
  _7 = eq _2, true
  switch _7 [1 => bb6] else bb7
bb6:
  _3 = 3
  goto bb1
bb7:
  _8 = _2
  _3 = _8
  goto bb1
)"},
      {"a leading wildcard is the only arm lowered", "fn f(v) { match v { _ => 1, 2 => 3 } }",
       R"(
fn f(v) arity 1
  _2 -
  _3 - mut
bb0:
  _2 = _1
  _3 = ()
  _3 = 1
  goto bb1
bb1:
  _0 = _3
  return
)"},
      {"only constructor arms: always unit", "fn f(v) { match v { bad(e) => 1 } }", R"(
fn f(v) arity 1
  _2 -
  _3 - mut
bb0:
  _2 = _1
  _3 = ()
  goto bb1
bb1:
  _0 = _3
  return
)"},
      {"no arm matched falls through to the join", "fn f(v) { match v { 2 => 1 } }", R"(
fn f(v) arity 1
  _2 -
  _3 - mut
  _4 -
bb0:
  _2 = _1
  _3 = ()
  _4 = eq _2, 2
  switch _4 [1 => bb2] else bb3
bb1:
  _0 = _3
  return
bb2:
  _3 = 1
  goto bb1
bb3:
  goto bb1
)"},
      {"a name arm's name stays bound to the scrutinee", "fn f(v) { match v { n => 1 } n }", R"(
fn f(v) arity 1
  _2 -
  _3 - mut
  _4 n mut
bb0:
  _2 = _1
  _3 = ()
  _4 = _2
  _3 = 1
  goto bb1
bb1:
  _0 = _4
  return
)"},
  });
}

// Code after a return starts a fresh block with no predecessor, as bb1 in the first case shows. In
// the last case the join bb1 holds the code after the if, bb3 writes () into the result, and no
// jump reaches bb4.
TEST(MirLowering, Statements) {
  check({
      {"statements after a return go to a block no jump reaches",
       "fn f(x) { return 1 bind y = 2 x }", R"(
fn f(x) arity 1
  _2 y mut
bb0:
  _0 = 1
  return
bb1:
  _2 = 2
  _0 = _1
  return
)"},
      {"a closing return yields no value", "fn f(x) { x return x }", R"(
fn f(x) arity 1
bb0:
  _0 = _1
  return
bb1:
  return
)"},
      {"binding a name again in one scope writes the same local; bind x = x + 1 reads the "
       "earlier x",
       "fn f() { bind x = 1 bind x = x + 1 }", R"(
fn f() arity 0
  _1 x mut
  _2 -
bb0:
  _1 = 1
  _2 = add _1, 1
  _1 = _2
  return
)"},
      {"binding a parameter's name writes the parameter", "fn f(p) { bind p = 2 p }", R"(
fn f(p) arity 1
bb0:
  _1 = 2
  _0 = _1
  return
)"},
      {"a return inside an if leaves the join for the rest", "fn f(c) { if c { return 1 } 2 }", R"(
fn f(c) arity 1
  _2 - mut
bb0:
  switch _1 [1 => bb2] else bb3
bb1:
  _0 = 2
  return
bb2:
  _0 = 1
  return
bb3:
  _2 = ()
  goto bb1
bb4:
  _2 = ()
  goto bb1
)"},
  });
}

// Closure numbers run across the whole program, as __closure_1 inside start's body shows, and
// __main__ follows every item function. In these cases __main__ is absent only when the items are
// functions alone.
TEST(MirLowering, ProgramShape) {
  struct ShapeCase {
    const char* source;
    const char* names;
  } cases[] = {
      // Functions in item order, each followed by its closures, then __main__ and its own.
      {"fn a() { |x| x } bind start = do { |y| y } fn b() { }",
       "a __closure_0 b __main__ __closure_1"},
      // Only functions: no __main__.
      {"fn a() { }", "a"},
      // No items at all: a __main__ that yields unit.
      {"", "__main__"},
      // Only a form: still a __main__.
      {"form P { x }", "__main__"},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(function_names(c.source), c.names) << c.source;

  // An empty program still lowers to a __main__ that yields (), and that function is recorded as
  // the entry.
  MirProgram empty = lower_text("");
  EXPECT_EQ(dump_program(empty), "fn __main__() arity 0\nbb0:\n  _0 = ()\n  return\n");
  EXPECT_EQ(empty.entry, "__main__");
}

// Only the later start body appears in the expected dump, after lower_text removes duplicate
// definitions. That body and the binding named __main__ become statements of __main__, while k
// stays a global fetched by name.
TEST(MirLowering, MainTakesTheEntryAndMainBindings) {
  // Other top-level bindings are globals, read by name.
  check(
      {
          {"entry and __main__ bindings in item order",
           "bind __main__ = 1 bind k = 2 bind start = do { k } bind start = do { k + 1 }", R"(
fn __main__() arity 0
  _1 __main__ mut
  _2 -
  _3 -
  _4 start mut
bb0:
  _1 = 1
  _2 = call @__kest_global("k")
  _3 = add _2, 1
  _4 = _3
  return
)"},
      },
      "__main__");
  // Without an entry every binding is a main statement.
  MirProgram p = lower_program(parse_source("bind a = 1 bind b = a").items, std::nullopt);
  // Calling lower_program directly with no entry skips lower_text, so neither duplicate removal
  // nor expect_well_formed applies. b reads a as _1 rather than through the global store.
  EXPECT_EQ(dump_program(p), R"(fn __main__() arity 0
  _1 a mut
  _2 b mut
bb0:
  _1 = 1
  _2 = _1
  return
)");
}

// make gives one block that ends in return, and the header shows only the arity, not parameter
// names. close_with_return writes _0 and a return only on an unterminated block, so the first call
// changes nothing.
TEST(MirFunctionOps, CloseWithReturn) {
  MirFunction f = MirFunction::make("g", 2);
  EXPECT_EQ(dump_function(f), "fn g() arity 2\nbb0:\n  return\n");
  EXPECT_EQ(dump_function(MirFunction::make_main()), "fn __main__() arity 0\nbb0:\n  return\n");

  // A terminated block keeps its end and gets no copy.
  f.close_with_return(0, MirOperand::number(1));
  EXPECT_EQ(dump_function(f), "fn g() arity 2\nbb0:\n  return\n");

  // Resetting the terminator to Unterminated reopens bb0 for the next close.
  f.set_terminator(0, MirTerminator{mir::Unterminated{}});
  f.close_with_return(0, MirOperand::number(1));
  EXPECT_EQ(dump_function(f), "fn g() arity 2\nbb0:\n  _0 = 1\n  return\n");

  f.set_terminator(0, MirTerminator{mir::Unterminated{}});
  // With no value only the return is added, and the earlier _0 = 1 remains.
  f.close_with_return(0, std::nullopt);
  EXPECT_EQ(dump_function(f), "fn g() arity 2\nbb0:\n  _0 = 1\n  return\n");
}

// Lowers the real script at app/main.kest under the build's KEST_SOURCE_DIR. The ASSERT stops the
// test if the file cannot be opened, and lower_text applies the well-formedness checks to the
// result.
TEST(MirLowering, EmbeddedMainScriptLowers) {
  std::filesystem::path path = std::filesystem::path(KEST_SOURCE_DIR) / "app" / "main.kest";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  MirProgram program = lower_text(text.str());
  ASSERT_FALSE(program.functions.empty());
  EXPECT_NE(mir_test::find_function(program, "__main__"), nullptr);
}

}  // namespace
}  // namespace kest
