// The step budget that bounds fuzzed scripts: every evaluation and every loop
// pass costs a step, so no script outlives its budget.
#include <gtest/gtest.h>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

std::string run_with_budget(std::string_view source, std::uint64_t budget) {
  ParseResult parsed = parse_source(source);
  EXPECT_TRUE(parsed.ok());
  Interpreter in(&builtins::library());
  EXPECT_FALSE(in.register_program(parsed.items));
  in.step_budget = budget;
  const Expr* entry = in.bindings.find("start");
  EXPECT_NE(entry, nullptr);
  ScopeMap scope = in.globals;
  EvalResult r = in.eval(*entry, scope);
  return r.is_flow() ? r.flow().message : "finished";
}

TEST(StepBudget, EveryLoopPassCostsAStep) {
  const char* loops[] = {
      "bind start = do { for i in 0..1000000000000 {} }",
      "bind start = do { for i in 1000000000000 {} }",
      "bind start = do { for c in str_repeat(\"ab\", 5000000) {} }",
      "bind start = do { println(0..30000000) }",
  };
  for (const char* source : loops) {
    EXPECT_EQ(run_with_budget(source, 1000), "step limit exceeded") << source;
  }
  EXPECT_EQ(run_with_budget("bind start = do { for i in 0..10 {} }", 1000), "finished");
}

}  // namespace
}  // namespace kest
