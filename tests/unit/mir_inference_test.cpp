// Number-type inference: which locals always hold numbers, truth values or
// integers, on lowered programs and on hand-built MIR.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler/num_types.hpp"
#include "mir_test_support.hpp"

namespace kest {
namespace {

using mir_test::lower_text;

// Renders the locals recorded for fn as ascending ids joined by single spaces; for example, a set
// {8, 0, 3} becomes "0 3 8". Copying into std::set sorts the ids and drops duplicates. An absent
// entry gives "missing", so an expected "" checks both that the function has an entry and that its
// set is empty.
std::string sorted(const std::unordered_map<std::string, LocalSet>& map, const std::string& fn) {
  auto it = map.find(fn);
  if (it == map.end()) return "missing";
  std::set<LocalId> ordered(it->second.begin(), it->second.end());
  std::string out;
  for (LocalId l : ordered) {
    if (!out.empty()) out += " ";
    out += std::to_string(l);
  }
  return out;
}

// One expectation: a description, a program text, the function whose locals are checked, and the
// expected number and truth locals as sorted id strings. Local 0 is the result, and parameters
// count up from 1, as the lowering dumps show.
struct Case {
  const char* what;
  const char* source;
  const char* function;
  const char* numbers;
  const char* truths;
};

// Lowers each source through lower_text, which also checks that the MIR is well formed. It infers
// over every function of the program at once, so calls between them count, and then compares the
// three sets of the named function.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    MirProgram p = lower_text(c.source);
    NumTypes t = infer_number_types(p.functions);
    std::string context = std::string(c.what) + "\nsource: " + c.source + "\n";
    // The dump is added only when the function exists; otherwise the comparisons fail on
    // "missing", with the description and source as the only context.
    if (const MirFunction* f = mir_test::find_function(p, c.function)) {
      context += dump_function(*f);
    }
    EXPECT_EQ(sorted(t.number_locals, c.function), c.numbers) << context;
    EXPECT_EQ(sorted(t.bool_locals, c.function), c.truths) << context;
    // Expecting "" rather than "missing" also requires an integer entry to exist for the checked
    // function.
    EXPECT_EQ(sorted(t.integer_locals, c.function), "") << context;  // the lowering makes no Int
  }
}

// In the third case, x * 2 lowers to _2 = mul _1, 2, then _1 = _2 and _0 = _1, so the result, the
// parameter and the temporary give "0 1 2". In the second case, 1 < 2 goes to temporary _3, the
// only truth local, and neither _1 nor y counts as a number.
TEST(MirInference, Parameters) {
  check({
      {"a parameter bound to a text is no number, whatever the callers pass",
       "fn f(x) { bind x = \"abc\" return x * 1.05 } bind start = do { f(1) }", "f", "", ""},
      {"a parameter bound again to a comparison holds what the caller passed before",
       "fn f(x) { bind y = x bind x = 1 < 2 return y } bind start = do { f(5) }", "f", "", "3"},
      {"a parameter bound to numbers only stays a number",
       "fn f(x) { bind x = x * 2 return x } bind start = do { f(1) }", "f", "0 1 2", ""},
      {"a function never called by name has no number parameter",
       "fn f(a) { return a * 2 } bind start = do { }", "f", "", ""},
      {"a missing argument is no number", "fn f(a, b) { return a + b } bind start = do { f(1) }",
       "f", "1", ""},
      {"surplus arguments change nothing", "fn f(a) { return a } bind start = do { f(1, \"x\") }",
       "f", "0 1", ""},
      {"one call with a text spoils the parameter",
       "fn f(a) { return a } bind start = do { f(1) f(\"x\") }", "f", "", ""},
      {"a function copied into a local keeps its result but not its parameters",
       "fn f(a) { return 3 } bind start = do { bind g = f f(3) }", "f", "0", ""},
      {"a function passed as an argument likewise",
       "fn f(a) { return a * 2 } bind start = do { h(f) f(3) }", "f", "", ""},
      {"the entry is called with no arguments",
       "fn main(x) { return x + 1 } fn g() { return main(1) } bind start = do { g() }", "main", "",
       ""},
      {"start, earlier in program order, is the entry, so main's callers count",
       "fn start(x) { return x } fn main(x) { return x } bind go = do { start(1) main(1) }", "main",
       "0 1", ""},
      {"... and start's parameter is no number",
       "fn start(x) { return x } fn main(x) { return x } bind go = do { start(1) main(1) }",
       "start", "", ""},
      {"calls passing numbers through kernel names do not count",
       "fn kest_kernel_f(a) { return a + 1 } bind start = do { kest_kernel_f(1) }", "kest_kernel_f",
       "", ""},
  });
}

// fib leaves the do block unclosed, so each case appends its extra calls and the closing brace.
// The only truth local, 3, survives the call with a text, while every number goes.
TEST(MirInference, Recursion) {
  const char* fib =
      "fn fib(n) { if n < 2 { return n } return fib(n - 1) + fib(n - 2) } "
      "bind start = do { fib(20) ";
  // The std::string temporaries live until the end of the full expression that calls check, so the
  // c_str pointers stay valid while the cases run.
  check({
      {"a recursive function called with numbers keeps them", (std::string(fib) + "}").c_str(),
       "fib", "0 1 4 5 6 7 8", "3"},
      {"one call with a text removes everything computed from it",
       (std::string(fib) + "fib(\"x\") }").c_str(), "fib", "", "3"},
  });
}

// In the counting loop, n is _1, s is _2, i is _3 and the end copy is _4. bb1 tests lt into _5,
// the body adds into _6 and binds a shadowing s as _7, and the step saves i in _8 and tests gt
// into _9. That gives numbers 0 1 2 3 4 6 7 8 and truths 5 9. In the list loop, only s, the hidden
// counter _5 and the result are numbers; the element, the sum and the len result are not.
TEST(MirInference, Definitions) {
  check({
      {"if values, match values, comparisons, and/or, not and builtin calls",
       "fn f(c) { if c { bind y = 1 } else { bind y = 2 } bind z = if c { 1 } else { 2 } "
       "bind w = if c { 1 } bind m = match c { 1 => 2 } bind q = c < 1 bind r = c && q "
       "bind s = !c bind t = sqrt(2) return y + z }",
       "f", "0 3 4 5 20", "10 12 13 14 15 16 17"},
      {"a number on one path and a text on another",
       "fn f(c) { bind x = 1 if c { bind x = \"a\" } return x }", "f", "", ""},
      {"a local read where no path wrote it", "fn f(c) { if c { bind y = 1 } return y * 2 }", "f",
       "", ""},
      {"a global's value is never known", "bind k = 2 fn f() { return k * 2 } bind start = do { }",
       "f", "", ""},
      {"a value call is never a number", "fn f(g) { return g(1) }", "f", "", ""},
      {"a counting loop over numbers",
       "fn f(n) { bind s = 0 for i in 0..n { bind s = s + i } return s } "
       "bind start = do { f(10) }",
       "f", "0 1 2 3 4 6 7 8", "5 9"},
      {"list elements are unknown",
       "fn f(xs) { bind s = 0 for x in xs { bind t = s + x } return s } "
       "bind start = do { f([1]) }",
       "f", "0 2 5", "7"},
  });
}

// f's result local is written only when c holds, so the value g gets back is not a known number,
// though the argument 1 still makes f's parameter one.
TEST(MirInference, CallResults) {
  check({
      {"a function that may end without assigning its result",
       "fn f(c) { if c { return 1 } } fn g() { return f(1) } bind start = do { g() }", "g", "", ""},
      {"its parameter is still a number",
       "fn f(c) { if c { return 1 } } fn g() { return f(1) } bind start = do { g() }", "f", "1",
       ""},
      {"a call of a program function whose result is a number",
       "fn f() { return 2 } fn g() { return f() + 1 } bind start = do { g() }", "g", "0 1 2", ""},
  });

  // A function left to the interpreter may yield unit on failure.
  MirProgram p =
      lower_text("fn big(x) { return x * 2 } fn g() { return big(1) } bind start = do { g() }");
  // The optional second argument is called for each function. Where it returns false, here for
  // big, a call to that function no longer yields a known number in the caller, while big's own
  // locals are still inferred as 0 1 2.
  NumTypes all = infer_number_types(p.functions);
  EXPECT_EQ(sorted(all.number_locals, "g"), "0 1");
  NumTypes some =
      infer_number_types(p.functions, [](const MirFunction& f) { return f.name != "big"; });
  EXPECT_EQ(sorted(some.number_locals, "g"), "");
  EXPECT_EQ(sorted(some.number_locals, "big"), "0 1 2");
}

// An empty function list yields maps with no entries at all, unlike the present but empty entries
// the checks above expect.
TEST(MirInference, EmptyProgram) {
  NumTypes t = infer_number_types({});
  EXPECT_TRUE(t.number_locals.empty());
  EXPECT_TRUE(t.bool_locals.empty());
  EXPECT_TRUE(t.integer_locals.empty());
}

// Hand-built MIR for what the lowering does not produce.
MirStatement copy(LocalId dest, MirOperand value) { return {mir::Copy{std::move(value)}, dest}; }
// Operands go in lhs then rhs order, and each helper builds a statement with its kind first and
// its destination local second.
MirStatement binary(LocalId dest, BinOpKind op, MirOperand a, MirOperand b) {
  return {mir::Binary{std::move(a), std::move(b), op}, dest};
}
MirStatement unary(LocalId dest, UnaryOpKind op, MirOperand value) {
  return {mir::Unary{std::move(value), op}, dest};
}
MirOperand local(LocalId id) { return MirOperand::local(id); }
// An Int constant, the seed from which the integer set grows through rem, negation and copies
// below.
MirOperand integer(std::int64_t v) { return MirOperand{mir::Int{v}}; }

// With arity 0, locals[i] holds local i + 1, so resize(9) makes ids 1 to 9 valid, matching the
// index id - arity - 1 that expect_well_formed uses. Local 0 copies integer local 4, yet per the
// expected sets it is a number but not an integer.
TEST(MirInference, IntegersAndTruthValues) {
  MirFunction f = MirFunction::make("f", 0);
  f.locals.resize(9);
  f.blocks[0].statements = {
      copy(1, integer(6)),                              // integer
      binary(2, BinOpKind::Rem, local(1), integer(4)),  // rem keeps integers
      binary(3, BinOpKind::Div, local(1), integer(4)),  // div gives a number only
      unary(4, UnaryOpKind::Neg, local(2)),             // negation keeps integers
      unary(5, UnaryOpKind::Not, local(1)),             // not gives a truth value
      copy(6, MirOperand::boolean(true)),
      copy(7, local(6)),                                // a truth value through a copy
      copy(8, MirOperand::number(1.5)),                 // a number, no integer
      binary(9, BinOpKind::Add, local(8), integer(1)),  // mixed: a number
      copy(0, local(4)),
  };
  NumTypes t = infer_number_types({f});
  EXPECT_EQ(sorted(t.number_locals, "f"), "0 1 2 3 4 8 9");
  EXPECT_EQ(sorted(t.integer_locals, "f"), "1 2 4");
  EXPECT_EQ(sorted(t.bool_locals, "f"), "5 6 7");
  EXPECT_TRUE(t.is_integer("f", 2));
  // A function with no entry gives false rather than failing.
  EXPECT_FALSE(t.is_integer("g", 2));
  EXPECT_TRUE(t.is_number("f", 0));
  // is_truth takes an operand: a boolean constant counts on its own, while a local counts by the
  // function's truth set, so integer local 1 does not.
  EXPECT_TRUE(t.is_truth("f", MirOperand::boolean(false)));
  EXPECT_TRUE(t.is_truth("f", local(7)));
  EXPECT_FALSE(t.is_truth("f", local(1)));
}

// With arity 1, resize(2) makes ids 2 and 3 valid. Local 2 is only copied from itself and local 3
// only adds itself, so no statement supplies an outside value.
TEST(MirInference, SelfReferenceWithoutAnyValue) {
  // Only ever copied from itself: integers judge the group on its own, but a
  // read before any write is no known number and no truth value.
  MirFunction f = MirFunction::make("f", 1);
  f.locals.resize(2);
  f.blocks[0].statements = {copy(2, local(2)), binary(3, BinOpKind::Add, local(3), local(3))};
  NumTypes t = infer_number_types({f});
  EXPECT_EQ(sorted(t.integer_locals, "f"), "2 3");
  EXPECT_EQ(sorted(t.number_locals, "f"), "");
  EXPECT_EQ(sorted(t.bool_locals, "f"), "");
}

}  // namespace
}  // namespace kest
