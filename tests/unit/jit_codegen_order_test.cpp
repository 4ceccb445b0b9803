// Functions are compiled one at a time as they are finished, or many at
// once on several threads: calls of a function placed later (through its
// slot), of one placed before and of the function itself must all reach the
// right code, and the code must not depend on the threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "jit_codegen_support.hpp"

namespace kest::jit {
namespace {

using jit_test::num;

Signature words(std::size_t arity) {
  return Signature{std::vector<ValueType>(arity, ValueType::I64), ValueType::I64};
}

using Fn1 = std::uint64_t (*)(std::uint64_t);

// g(x) = x == 0 ? 100 : f(x - 1) and f(x) = g(x) + 1, with f built first
// (its call of g goes through g's slot) and a wide function w(a1..a17) =
// a1 + a17 called from f before it exists.
TEST(JitCodegenOrder, CallsReachFunctionsCompiledLaterBeforeAndThemselves) {
  JitCompiler c = make_jit_compiler();
  JitModule& m = c.module;
  FuncId f = m.declare_function("f", Linkage::Export, words(1));
  FuncId g = m.declare_function("g", Linkage::Export, words(1));
  FuncId w = m.declare_function("w", Linkage::Export, words(17));
  FuncId down = m.declare_function("down", Linkage::Export, words(1));
  {
    FunctionBuilder& b = m.begin_function(f);
    x86::Gp x = b.params()[0].as<x86::Gp>();
    std::vector<x86::Reg> one{x};
    x86::Gp r = b.call(FuncRef{g}, one).as<x86::Gp>();
    b.cc().add(r, 1);
    std::vector<x86::Reg> many(17, b.iconst(0));
    many.front() = x;
    many.back() = b.iconst(1000);
    x86::Gp s = b.call(FuncRef{w}, many).as<x86::Gp>();
    b.cc().sub(s, 1000);
    b.cc().sub(s, x);
    b.cc().add(r, s);  // s is 0
    b.ret(r);
    m.end_function();
  }
  EXPECT_EQ(m.function_address(f), nullptr);  // visible only after finalize
  {
    FunctionBuilder& b = m.begin_function(g);
    x86::Gp x = b.params()[0].as<x86::Gp>();
    asmjit::Label zero = b.new_block();
    b.cc().test(x, x);
    b.cc().jz(zero);
    b.cc().dec(x);
    std::vector<x86::Reg> one{x};
    b.ret(b.call(FuncRef{f}, one).as<x86::Gp>());
    b.switch_to(zero);
    b.ret(b.iconst(100));
    m.end_function();
  }
  {
    FunctionBuilder& b = m.begin_function(w);
    x86::Gp s = b.new_i64();
    b.cc().mov(s, b.params().front().as<x86::Gp>());
    b.cc().add(s, b.params().back().as<x86::Gp>());
    b.ret(s);
    m.end_function();
  }
  {
    // down(x) = x == 0 ? 7 : down(x - 1)
    FunctionBuilder& b = m.begin_function(down);
    x86::Gp x = b.params()[0].as<x86::Gp>();
    asmjit::Label zero = b.new_block();
    b.cc().test(x, x);
    b.cc().jz(zero);
    b.cc().dec(x);
    std::vector<x86::Reg> one{x};
    b.ret(b.call(FuncRef{down}, one).as<x86::Gp>());
    b.switch_to(zero);
    b.ret(b.iconst(7));
    m.end_function();
  }
  m.finalize();
  for (FuncId id : {f, g, w, down}) {
    ASSERT_NE(m.function_address(id), nullptr) << m.function_name(id);
    EXPECT_GT(m.function_size(id), 0u) << m.function_name(id);
  }
  auto call = [&](FuncId id, std::uint64_t x) {
    return reinterpret_cast<Fn1>(const_cast<void*>(m.function_address(id)))(x);
  };
  EXPECT_EQ(call(f, 3), 104u);
  EXPECT_EQ(call(g, 0), 100u);
  EXPECT_EQ(call(g, 2), 102u);
  EXPECT_EQ(call(down, 1000), 7u);
}

TEST(JitCodegenOrderDeathTest, CalledFunctionNeverDefinedIsFatal) {
  JitCompiler c = make_jit_compiler();
  JitModule& m = c.module;
  FuncId f = m.declare_function("f", Linkage::Export, words(0));
  FuncId missing = m.declare_function("missing", Linkage::Export, words(0));
  FunctionBuilder& b = m.begin_function(f);
  b.ret(b.call(FuncRef{missing}, {}).as<x86::Gp>());
  m.end_function();
  EXPECT_EXIT(m.finalize(), ::testing::ExitedWithCode(kFatalStatus),
              "'missing' is called but never defined");
}

// A program whose functions call around cycles in both directions gives the
// same answers as the definitions say, whatever order they are compiled in.
TEST(JitCodegenOrder, ProgramWithCyclesOfCalls) {
  auto p = jit_test::compile_text(
      "fn even(n) { if n == 0 { return 1 }  return odd(n - 1) }\n"
      "fn odd(n) { if n == 0 { return 0 }  return even(n - 1) }\n"
      "fn a(n) { if n <= 0 { return 0 }  return 1 + b(n - 1) }\n"
      "fn b(n) { return 10 + c(n) }\n"
      "fn c(n) { return a(n) }\n"
      "fn first() { return last(2) }\n"
      "fn last(n) { return n * 3 }\n");
  EXPECT_EQ(p->call("even", {num(10)}), num(1));
  EXPECT_EQ(p->call("even", {num(7)}), num(0));
  EXPECT_EQ(p->call("odd", {num(7)}), num(1));
  EXPECT_EQ(p->call("a", {num(3)}), num(33));
  EXPECT_EQ(p->call("c", {num(2)}), num(22));
  EXPECT_EQ(p->call("first"), num(6));
}

// A batch of h, g, f (in that order): f(x) = g(x) + f-of-nothing-more,
// g(x) = h(x) * 2, h(x) = x == 0 ? 1 : f(x - 1). Each body is compiled on a
// thread of its own and the bodies are handed over last first: the module
// still places h before g before f, so that g's call of h and f's call of g
// go straight to code already placed, and h's call of f through f's slot.
TEST(JitCodegenOrder, BatchBodiesHandedOverInAnyOrderAreCalledRightly) {
  JitCompiler c = make_jit_compiler();
  JitModule& m = c.module;
  FuncId f = m.declare_function("f", Linkage::Export, words(1));
  FuncId g = m.declare_function("g", Linkage::Export, words(1));
  FuncId h = m.declare_function("h", Linkage::Export, words(1));
  const std::vector<FuncId> order = {h, g, f};
  m.begin_batch(order, 3);
  auto build = [&](FuncId id) {
    BodyCompiler compiler(m);
    FunctionBuilder& b = compiler.begin(id);
    x86::Gp x = b.params()[0].as<x86::Gp>();
    std::vector<x86::Reg> one{x};
    if (id == f) {
      x86::Gp r = b.call(FuncRef{g}, one).as<x86::Gp>();
      b.cc().add(r, 1);
      b.ret(r);
    } else if (id == g) {
      x86::Gp r = b.call(FuncRef{h}, one).as<x86::Gp>();
      b.cc().shl(r, 1);
      b.ret(r);
    } else {
      asmjit::Label zero = b.new_block();
      b.cc().test(x, x);
      b.cc().jz(zero);
      b.cc().dec(x);
      b.ret(b.call(FuncRef{f}, one).as<x86::Gp>());
      b.switch_to(zero);
      b.ret(b.iconst(1));
    }
    return compiler.finish();
  };
  std::map<FuncId, CompiledBody> bodies;
  {
    std::vector<std::jthread> threads;
    std::vector<CompiledBody> built(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      threads.emplace_back([&, i] { built[i] = build(order[i]); });
    }
    threads.clear();  // joins
    for (CompiledBody& body : built) bodies[body.id] = std::move(body);
  }
  for (FuncId id : {f, g, h}) m.place_body(std::move(bodies[id]));
  m.end_batch();
  m.finalize();
  auto call = [&](FuncId id, std::uint64_t x) {
    return reinterpret_cast<Fn1>(const_cast<void*>(m.function_address(id)))(x);
  };
  EXPECT_EQ(call(h, 0), 1u);
  EXPECT_EQ(call(g, 0), 2u);
  EXPECT_EQ(call(f, 0), 3u);
  EXPECT_EQ(call(h, 1), 3u);   // f(0)
  EXPECT_EQ(call(f, 2), 15u);  // 2 * (2 * 3 + 1) + 1
}

// A program of functions of many sizes that call each other around cycles,
// and an entry larger than all of them: compiled on one thread and on
// several, every function's code has the same size and gives the same
// answers.
TEST(JitCodegenOrder, CodeDoesNotDependOnTheNumberOfThreads) {
  std::string source;
  const int n = 40;
  for (int f = 0; f < n; ++f) {
    source += "fn f" + std::to_string(f) + "(a, b) {\n  bind s = a * " + std::to_string(f) + "\n";
    for (int k = 0; k < f % 7; ++k) {
      source += "  if s > " + std::to_string(k) + " { bind s = s - b } else { bind s = s + " +
                std::to_string(k) + " }\n";
    }
    source += "  bind t = [s, \"f" + std::to_string(f) + "\"]\n";
    source += "  if a > 0 { bind s = s + f" + std::to_string((f * 7 + 3) % n) + "(a - 1, b) }\n";
    source += "  return s + len(t)\n}\n";
  }
  source += "bind start = do {\n  bind total = 0\n";
  for (int f = 0; f < n; ++f) {
    source +=
        "  bind total = total + f" + std::to_string(f) + "(3, " + std::to_string(f % 5) + ")\n";
  }
  source += "  total\n}\n";
  auto one = jit_test::compile_text(source, kDefaultStatementLimit, 1);
  const jit_test::Word expected = one->call_entry();
  for (unsigned threads : {2U, 3U, 8U}) {
    auto many = jit_test::compile_text(source, kDefaultStatementLimit, threads);
    EXPECT_EQ(many->call_entry(), expected) << threads << " threads";
    for (const std::string& name : one->compiler.function_names) {
      auto a = one->compiler.function_ids.find(name);
      auto b = many->compiler.function_ids.find(name);
      ASSERT_NE(a, one->compiler.function_ids.end()) << name;
      ASSERT_NE(b, many->compiler.function_ids.end()) << name;
      EXPECT_EQ(one->compiler.module.function_size(a->second),
                many->compiler.module.function_size(b->second))
          << name << ", " << threads << " threads";
    }
    for (int f = 0; f < n; f += 9) {
      const std::string name = "f" + std::to_string(f);
      EXPECT_EQ(many->call(name, {num(4), num(2)}), one->call(name, {num(4), num(2)})) << name;
    }
  }
}

}  // namespace
}  // namespace kest::jit
