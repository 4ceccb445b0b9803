// Compiled code run directly: operators on known numbers and on words,
// truth tests, calls and their argument counts, integer locals, and values
// that must survive register pressure. Only runtime functions that need no
// interpreter are reached here; the rest is covered by the golden cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jit_codegen_support.hpp"

// Calls fn() with canaries in every callee-saved register and stores 1 in
// *ok when they all survive, 0 otherwise; returns fn's result.
extern "C" std::uint64_t kest_jit_test_call_checked(const void* fn, std::uint64_t* ok);
// Pushes rbp, rbx and r12 to r15, then the ok pointer from rsi, which fn may clobber. Seven pushes
// plus the return address make 64 bytes, so the stack is 16-byte aligned at the call. The checks
// compare through rcx and leave rax, fn's result, untouched. *ok is cleared first and set to 1
// only after all six registers match. The last section marks the stack as not executable.
asm(R"(
  .text
  .globl kest_jit_test_call_checked
  .type kest_jit_test_call_checked, @function
kest_jit_test_call_checked:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  pushq %rsi
  movabsq $0x1111111111111111, %rbx
  movabsq $0x2222222222222222, %rbp
  movabsq $0x3333333333333333, %r12
  movabsq $0x4444444444444444, %r13
  movabsq $0x5555555555555555, %r14
  movabsq $0x6666666666666666, %r15
  call *%rdi
  popq %rsi
  movq $0, (%rsi)
  movabsq $0x1111111111111111, %rcx
  cmpq %rcx, %rbx
  jne 1f
  movabsq $0x2222222222222222, %rcx
  cmpq %rcx, %rbp
  jne 1f
  movabsq $0x3333333333333333, %rcx
  cmpq %rcx, %r12
  jne 1f
  movabsq $0x4444444444444444, %rcx
  cmpq %rcx, %r13
  jne 1f
  movabsq $0x5555555555555555, %rcx
  cmpq %rcx, %r14
  jne 1f
  movabsq $0x6666666666666666, %rcx
  cmpq %rcx, %r15
  jne 1f
  movq $1, (%rsi)
1:
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size kest_jit_test_call_checked, .-kest_jit_test_call_checked
  .section .note.GNU-stack,"",@progbits
  .text
)");

namespace kest::jit {
namespace {

using namespace jit_test;

// The NaN the processor makes: its sign bit keeps it a number word.
const double kNaN = -std::numeric_limits<double>::quiet_NaN();
// Expected result of 1 / 0 in the arithmetic cases.
const double kInf = std::numeric_limits<double>::infinity();

// `known` computes on parameters that every call passes as numbers, `words`
// on parameters that may hold anything (no call site), so it tests the
// words at run time. Both must agree on numbers.
std::unique_ptr<Compiled> operator_program(const char* op) {
  // Only known has a call site, passing 1 and 2, so the generator can treat its parameters as
  // numbers. words gets the run-time tests on the same operator.
  std::string src = std::string("fn known(a, b) { return a ") + op + " b }\n" +
                    "fn words(a, b) { return a " + op + " b }\n" +
                    "bind start = do { known(1, 2) }";
  return compile_text(src);
}

// The remainder takes the sign of the left operand, as fmod does: -7 % 3 gives -1 and 7 % -3 gives
// 1. The 0.1 + 0.2 case expects whatever C++ doubles give, so the compiled addition must round the
// same way.
TEST(JitCodegenExec, ArithmeticOnNumbers) {
  struct Case {
    const char* op;
    double a, b, expected;
  } cases[] = {
      {"+", 2, 3, 5},     {"-", 2, 3, -1},
      {"*", 2.5, 4, 10},  {"/", 1, 4, 0.25},
      {"%", 7, 3, 1},     {"%", -7, 3, -1},
      {"%", 7.5, 2, 1.5}, {"%", 7, -3, 1},
      {"/", 1, 0, kInf},  {"+", 0.1, 0.2, 0.1 + 0.2},
  };
  for (const Case& c : cases) {
    auto p = operator_program(c.op);
    for (const char* fn : {"known", "words"}) {
      Word r = p->call(fn, {num(c.a), num(c.b)});
      EXPECT_EQ(r, num(c.expected)) << c.a << " " << c.op << " " << c.b << " in " << fn;
    }
  }
  // 0 / 0 is the processor's NaN, a number word.
  auto div = operator_program("/");
  // NaN never equals itself, so the result is read back as a double with dbl and checked with
  // isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(dbl(div->call("known", {num(0), num(0)}))));
}

// Equality is exact with no tolerance, so 0.1 + 0.2 is not 0.3. Every comparison involving NaN is
// false except !=.
TEST(JitCodegenExec, ComparisonsOnNumbersAreExact) {
  struct Case {
    const char* op;
    double a, b;
    bool expected;
  } cases[] = {
      {"==", 0.1 + 0.2, 0.3, false},
      {"==", 2, 2, true},
      {"!=", 2, 2, false},
      {"==", kNaN, kNaN, false},
      {"!=", kNaN, kNaN, true},
      {"<", kNaN, 1, false},
      {">=", kNaN, 1, false},
      {"<", 1, 2, true},
      {"<=", 2, 2, true},
      {">", 3, 2, true},
      {">=", 1, 2, false},
      {"<=", kNaN, kNaN, false},
  };
  for (const Case& c : cases) {
    auto p = operator_program(c.op);
    for (const char* fn : {"known", "words"}) {
      Word r = p->call(fn, {num(c.a), num(c.b)});
      // Comparisons yield the truth words kTrue and kFalse, not the numbers 1 and 0.
      EXPECT_EQ(r, c.expected ? kTrue : kFalse) << c.a << " " << c.op << " " << c.b << " in " << fn;
    }
  }
}

// The text "1" and the number 1 are unequal, so the runtime comparison converts neither side. Two
// unit words compare equal.
TEST(JitCodegenExec, EqualityOfWordsUsesTheRuntime) {
  auto p = operator_program("==");
  EXPECT_EQ(p->call("words", {text("ab"), text("ab")}), kTrue);
  EXPECT_EQ(p->call("words", {text("ab"), num(1)}), kFalse);
  EXPECT_EQ(p->call("words", {kUnit, kUnit}), kTrue);
  auto ne = operator_program("!=");
  EXPECT_EQ(ne->call("words", {text("1"), num(1)}), kTrue);
}

TEST(JitCodegenExec, TruthOfBranches) {
  // No helper builds a list word, so the empty list is taken from a compiled function.
  auto p = compile_text("fn t(x) { if x { return 1 } return 0 } fn empty() { return [] }");
  Word empty_list = p->call("empty");
  struct Case {
    const char* what;
    Word word;
    bool truth;
  } cases[] = {
      {"0.0", num(0.0), false}, {"-0.0", num(-0.0), false},     {"NaN", num(kNaN), true},
      {"3", num(3), true},      {"unit", kUnit, false},         {"false", kFalse, false},
      {"true", kTrue, true},    {"empty text", text(""), true}, {"empty list", empty_list, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p->call("t", {c.word}), num(c.truth ? 1 : 0)) << c.what;
  }
}

// && and || return kTrue or kFalse, not one of their operands: a(2, "x") gives kTrue rather than
// the text.
TEST(JitCodegenExec, AndOrYieldTruthWords) {
  auto p = compile_text("fn a(x, y) { return x && y } fn o(x, y) { return x || y }");
  EXPECT_EQ(p->call("a", {kTrue, num(0)}), kFalse);
  EXPECT_EQ(p->call("a", {num(2), text("x")}), kTrue);
  EXPECT_EQ(p->call("a", {kUnit, num(1)}), kFalse);
  EXPECT_EQ(p->call("o", {text(""), kUnit}), kTrue);
  EXPECT_EQ(p->call("o", {num(0), num(-0.0)}), kFalse);
  EXPECT_EQ(p->call("o", {num(0), num(5)}), kTrue);
}

TEST(JitCodegenExec, UnaryOperators) {
  // The lowering makes no unary statement; build them by hand.
  auto unary = [](UnaryOpKind op) {
    // One parameter, local 1, and no extra locals; the Unary statement writes local 0, which the
    // function returns.
    MirFunction f = straight("f", 1, 0, {MirStatement{mir::Unary{local(1), op}, 0}});
    std::vector<MirFunction> v;
    v.push_back(std::move(f));
    return compile_mir(std::move(v));
  };
  auto neg = unary(UnaryOpKind::Neg);
  EXPECT_EQ(neg->call("f", {num(5)}), num(-5));
  EXPECT_EQ(neg->call("f", {num(0)}), num(-0.0));  // inline: the sign flips
  auto not_ = unary(UnaryOpKind::Not);
  EXPECT_EQ(not_->call("f", {num(0.0)}), kTrue);
  EXPECT_EQ(not_->call("f", {num(-0.0)}), kTrue);
  // NaN is true in branches, so not NaN is false.
  EXPECT_EQ(not_->call("f", {num(kNaN)}), kFalse);
  EXPECT_EQ(not_->call("f", {num(3)}), kFalse);
}

// Traced: rem is 6 % 4 = 2. div is 6 / 4 = 1.5, so integer division is not truncated. mix is 7 *
// -3 = -21, then adding the number 0.5 gives -20.5.
TEST(JitCodegenExec, IntegerLocals) {
  // Locals computed only from Int constants are native integers; they turn
  // into number words where they leave.
  std::vector<MirFunction> v;
  v.push_back(straight(
      "rem", 0, 2,
      {copy(1, integer(6)), binary(2, local(1), BinOpKind::Rem, integer(4)), copy(0, local(2))}));
  v.push_back(straight("div", 0, 1,
                       {binary(1, integer(6), BinOpKind::Div, integer(4)), copy(0, local(1))}));
  v.push_back(straight("less", 0, 0, {binary(0, integer(3), BinOpKind::Lt, integer(5))}));
  v.push_back(straight("mix", 0, 2,
                       {copy(1, integer(7)), binary(2, local(1), BinOpKind::Mul, integer(-3)),
                        binary(0, local(2), BinOpKind::Add, MirOperand::number(0.5))}));
  auto p = compile_mir(std::move(v));
  EXPECT_EQ(p->call("rem"), num(2));
  EXPECT_EQ(p->call("div"), num(1.5));
  EXPECT_EQ(p->call("less"), kTrue);
  EXPECT_EQ(p->call("mix"), num(-20.5));
}

// few passes one argument, so b is padded with unit. many passes three, and the extra 3 is
// dropped.
TEST(JitCodegenExec, CallsPadMissingArgumentsWithUnit) {
  auto p = compile_text(
      "fn second(a, b) { return b }\n"
      "fn few() { return second(1) }\n"
      "fn many() { return second(1, 2, 3) }\n");
  EXPECT_EQ(p->call("few"), kUnit);
  EXPECT_EQ(p->call("many"), num(2));
}

// Twenty parameters, more than sixteen. all sums 1 to 20, which is 210. last passes a 21st
// argument, 99, that wide ignores. short leaves p20 padded with unit.
TEST(JitCodegenExec, CallsWithMoreThanSixteenArguments) {
  std::string params, args, sum;
  for (int i = 1; i <= 20; ++i) {
    params += (i > 1 ? ", p" : "p") + std::to_string(i);
    args += (i > 1 ? ", " : "") + std::to_string(i);
    sum += (i > 1 ? " + p" : "p") + std::to_string(i);
  }
  auto p =
      compile_text("fn wide(" + params + ") { return " + sum + " }\n" + "fn all() { return wide(" +
                   args + ") }\n" + "fn last() { return wide(" + args + ", 99) }\n" + "fn pick(" +
                   params + ") { return p20 }\n" + "fn short() { return pick(1, 2) }\n");
  EXPECT_EQ(p->call("all"), num(210));
  EXPECT_EQ(p->call("last"), num(210));
  EXPECT_EQ(p->call("short"), kUnit);
}

// Each xi is a + i, so the sum is 30a + 465: 495 for a = 1 and 480 for a = 0.5.
TEST(JitCodegenExec, ValuesSurviveCallsAndRegisterPressure) {
  // Thirty numbers live across calls: most of them live in the stack frame.
  std::string body, sum;
  for (int i = 1; i <= 30; ++i) {
    body += "bind x" + std::to_string(i) + " = id(a + " + std::to_string(i) + ")\n";
    sum += (i > 1 ? " + x" : "x") + std::to_string(i);
  }
  auto p = compile_text("fn id(v) { return v }\nfn f(a) {\n" + body + "return " + sum +
                        " }\nbind start = do { f(1) }");
  EXPECT_EQ(p->call("f", {num(1)}), num(30 + 465));
  EXPECT_EQ(p->call("f", {num(0.5)}), num(15 + 465));
}

// Every wi is computed before any push while xs still has length 1, so wi is 1 + i. Twelve pushes
// leave len(xs) at 13.
TEST(JitCodegenExec, CalleeSavedRegistersSurvive) {
  // Words live across many calls: the allocator keeps some in callee-saved
  // registers, which the prologue must save and the epilogue restore.
  std::string body = "bind xs = [1]\n", uses;
  for (int i = 1; i <= 12; ++i) {
    body += "bind w" + std::to_string(i) + " = len(xs) + " + std::to_string(i) + "\n";
    uses += "list_push(xs, w" + std::to_string(i) + ")\n";
  }
  auto p = compile_text("fn entry() {\n" + body + uses + "return len(xs) }\n");
  std::uint64_t ok = 0;
  // The raw code address is called inside the canary wrapper, so any callee-saved register the
  // compiled prologue or epilogue fails to restore is caught.
  Word r = kest_jit_test_call_checked(jit::compiled_function(p->compiler, "entry"), &ok);
  EXPECT_EQ(ok, 1u);
  EXPECT_EQ(r, num(13));
}

// fib(20) is 6765, and sum(100) adds 0 to 99, giving 4950.
TEST(JitCodegenExec, LoopsAndRecursion) {
  auto p = compile_text(
      "fn fib(n) { if n < 2 { return n } return fib(n - 1) + fib(n - 2) }\n"
      "fn sum(n) { bind s = 0 bind i = 0 while i < n { bind s = s + i bind i = i + 1 } return s }\n"
      "fn count(xs) { bind c = 0 for x in xs { bind c = c + x } return c }\n"
      "fn twice() { return count([1, 2, 3]) }\n"
      "bind start = do { fib(20) sum(10) }");
  EXPECT_EQ(p->call("fib", {num(20)}), num(6765));
  EXPECT_EQ(p->call("sum", {num(100)}), num(4950));
  EXPECT_EQ(p->call("twice"), num(0));  // the loop's binding of c does not leak out
}

// The program p has call sites passing numbers, so its math calls can treat parameters as numbers.
// The program words has none. round sends halves away from zero (-2.5 to -3, 2.5 to 3), and
// abs(-0.0) must give +0.0.
TEST(JitCodegenExec, MathBuiltinsPassNonNumbersThrough) {
  auto p = compile_text(
      "fn r(x) { return sqrt(x) } fn f(x) { return floor(x) } fn c(x) { return ceil(x) }\n"
      "fn a(x) { return abs(x) } fn n(x) { return round(x) }\n"
      "bind start = do { r(1) f(1) c(1) a(1) n(1) }");
  Word t = text("16");
  EXPECT_EQ(p->call("r", {num(16)}), num(4));
  EXPECT_EQ(p->call("f", {num(-2.5)}), num(-3));
  EXPECT_EQ(p->call("c", {num(-2.5)}), num(-2));
  EXPECT_EQ(p->call("a", {num(-0.0)}), num(0.0));
  EXPECT_EQ(p->call("n", {num(-2.5)}), num(-3));
  EXPECT_EQ(p->call("n", {num(2.5)}), num(3));
  // On a non-number sqrt returns its argument unchanged, and with no argument it returns unit.
  auto words = compile_text("fn r(x) { return sqrt(x) } fn none() { return sqrt() }");
  EXPECT_EQ(words->call("r", {t}), t);
  EXPECT_EQ(words->call("r", {num(16)}), num(4));
  EXPECT_EQ(words->call("none"), kUnit);
}

TEST(JitCodegenExec, TextsAndLists) {
  auto p = compile_text(
      "fn t() { return \"héllo\" }\n"
      "fn l() { bind xs = [1, \"a\", [2]] list_push(xs, 4) return xs }\n"
      "fn n(xs) { return len(xs) }\n"
      "fn g(xs, i) { return xs[i] }\n"
      "fn value_call() { bind f = |x| x return [f][0](1) }\n");
  // Two runs return the same word, so the text literal is one fixed object rather than a new
  // allocation each run.
  EXPECT_EQ(p->call("t"), p->call("t"));  // one pinned word, no allocation per run
  EXPECT_EQ(display(p->call("t")), "héllo");
  Word xs = p->call("l");
  EXPECT_EQ(display(xs), "[1, a, [2], 4]");
  EXPECT_EQ(p->call("n", {xs}), num(4));
  // héllo has length 5 although é takes two bytes in UTF-8, so len counts characters here.
  EXPECT_EQ(p->call("n", {p->call("t")}), num(5));
  // Index 1.9 selects element 1. Index 4 is past the end and gives a word that displays as empty.
  EXPECT_EQ(display(p->call("g", {xs, num(1.9)})), "a");
  EXPECT_EQ(display(p->call("g", {xs, num(4)})), "");
  // Calling a value taken from a list gives unit here rather than f's result of 1.
  EXPECT_EQ(p->call("value_call"), kUnit);
}

// An asm statement with no kernel function leaves the result local at number 0.
TEST(JitCodegenExec, AsmWithoutKernelFunctionIsZero) {
  std::vector<MirFunction> v;
  v.push_back(straight("f", 0, 0, {MirStatement{mir::Asm{"nop"}, 0}}));
  EXPECT_EQ(compile_mir(std::move(v))->call("f"), num(0));
}

TEST(JitCodegenExecDeathTest, RunawayRecursionStopsTheRun) {
  auto p = compile_text("fn down(n) { return down(n + 1) } bind start = do { down(1) }");
  // Unbounded recursion must end the process with kFatalStatus and this message, not with a crash.
  EXPECT_EXIT(p->call("down", {num(0)}), ::testing::ExitedWithCode(kFatalStatus),
              "JIT panic: stack overflow in compiled code");
}

}  // namespace
}  // namespace kest::jit
