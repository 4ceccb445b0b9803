// Which functions are compiled (the statement limit), which one is entered,
// the data objects of texts and called names, the runtime imports and the
// generator's settings.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>

#include "jit_codegen_support.hpp"

namespace kest::jit {
namespace {

using jit_test::compile_mir;
using jit_test::compile_text;
using jit_test::straight;

// Only a plain decimal with at most one leading + is accepted, and leading zeros are fine. The
// maximum uint64 is accepted, and one above it overflows to the default 6000. Unset, empty, signs
// alone, minus, spaces, decimals and letters also give 6000.
TEST(JitCodegenLimits, StatementLimitSetting) {
  struct Case {
    std::optional<std::string_view> setting;
    std::uint64_t limit;
  } cases[] = {
      {std::nullopt, 6000},
      {"0", 0},
      {"+25", 25},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 6000},
      {"-1", 6000},
      {"", 6000},
      {"+", 6000},
      {"++5", 6000},
      {" 5", 6000},
      {"5 ", 6000},
      {"2.5", 6000},
      {"abc", 6000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_statement_limit(c.setting), c.limit) << c.setting.value_or("(unset)");
  }
}

// Functions of 0, 1 and 2 statements and the exempt names, at several limits.
TEST(JitCodegenLimits, WhichFunctionsAreCompiled) {
  // A function is compiled when its statement count is at most the limit, and main and __main__ at
  // any limit. Main and start, two statements each, are not exempt: they appear only at limit 2.
  auto program = [] {
    using namespace jit_test;
    return std::vector<MirFunction>{
        straight("none", 0, 0, {}),
        straight("one", 0, 0, {copy(0, MirOperand::number(1))}),
        straight("two", 0, 1, {copy(1, MirOperand::number(1)), copy(0, local(1))}),
        straight("main", 0, 1, {copy(1, MirOperand::number(1)), copy(0, local(1))}),
        straight("__main__", 0, 1, {copy(1, MirOperand::number(1)), copy(0, local(1))}),
        straight("Main", 0, 1, {copy(1, MirOperand::number(1)), copy(0, local(1))}),
        straight("start", 0, 1, {copy(1, MirOperand::number(1)), copy(0, local(1))}),
    };
  };
  struct Case {
    std::uint64_t limit;
    const char* compiled;
  } cases[] = {
      {0, "none main __main__"},
      {1, "none one main __main__"},
      {2, "none one two main __main__ Main start"},
  };
  for (const Case& c : cases) {
    auto compiled = compile_mir(program(), c.limit);
    std::string names;
    for (const MirFunction& f : compiled->functions) {
      if (!compiled->has(f.name)) continue;
      if (!names.empty()) names += " ";
      names += f.name;
    }
    EXPECT_EQ(names, c.compiled) << "limit " << c.limit;
    // Every function keeps its name whether or not it was compiled.
    EXPECT_EQ(compiled->compiler.function_names.size(), 7u);  // compiled or not
  }
}

TEST(JitCodegenLimits, EntryChoice) {
  using V = std::vector<std::string>;
  // Among names that call the entry, the first in list order wins. With none, as in f g, the first
  // name is taken, and an empty list gives no entry.
  EXPECT_EQ(choose_entry(V{"f", "main", "__main__"}), "main");
  EXPECT_EQ(choose_entry(V{"start", "main"}), "start");  // no priority: first wins
  EXPECT_EQ(choose_entry(V{"f", "เริ่ม", "__main__"}), "เริ่ม");
  EXPECT_EQ(choose_entry(V{"f", "g"}), "f");
  EXPECT_EQ(choose_entry(V{"Main", "main2", "g"}), "Main");
  EXPECT_EQ(choose_entry(V{}), std::nullopt);
  EXPECT_EQ(choose_entry(V{"", "g"}), std::nullopt);
}

TEST(JitCodegenLimits, EntryIsCalledThroughItsCaller) {
  // A user function "main" comes before "__main__" and is entered instead.
  auto c = compile_text("fn main() { return 7 } bind start = do { 1 }");
  // main is a user function with an entry-call name, so it is entered and returns 7.
  EXPECT_EQ(jit_test::dbl(c->call_entry()), 7.0);
  // Declared parameters receive unit words.
  c = compile_text("fn start(a, b) { return b } bind go = do { 1 }");
  EXPECT_EQ(c->call_entry(), jit_test::kUnit);
  // "__main__" when no function bears an entry-call name; its last statement
  // binds the entry, so its result local stays 0.
  c = compile_text("fn f() { return 1 } bind go = do { 2 }");
  // The number 0 is what the entry result local held, not the 2 of the do block.
  EXPECT_EQ(c->call_entry(), jit_test::num(0));
  EXPECT_TRUE(c->has("__main__"));
}

TEST(JitCodegenLimits, EntryAboveTheLimitRunsNothing) {
  // start has four statements against a limit of 2, so it stays uncompiled. No entry thunk is
  // made, so nothing runs even though __main__ is compiled.
  auto c = compile_text(
      "fn start() { bind a = 1 bind b = 2 bind c = 3 return a } bind go = do { 5 }", 2);
  EXPECT_FALSE(c->has("start"));
  EXPECT_TRUE(c->has("__main__"));
  EXPECT_FALSE(c->compiler.entry_thunk.has_value());
}

TEST(JitCodegenLimits, ProgramWithoutFunctions) {
  auto c = compile_mir({});
  EXPECT_TRUE(c->compiler.function_names.empty());
  EXPECT_TRUE(c->compiler.text_data.empty());
  EXPECT_TRUE(c->compiler.builtin_name_data.empty());
  EXPECT_FALSE(c->compiler.entry_thunk.has_value());
  // One import per runtime symbol in table order; the index is the row's offset from the start of
  // runtime_symbols.
  ASSERT_EQ(c->compiler.runtime_imports.size(), runtime_symbols().size());
  for (const RuntimeSymbol& row : runtime_symbols()) {
    FuncId id = c->compiler.runtime_imports[&row - runtime_symbols().data()];
    EXPECT_EQ(c->compiler.module.function_name(id), row.name);
  }
}

// A function of the program with a runtime function's name and signature
// takes its place: the generator's own calls of it reach the script function.
TEST(JitCodegenLimits, ScriptFunctionReplacesTheRuntimeFunctionOfItsName) {
  using namespace jit_test;
  // The script __kest_not takes one parameter and returns the number 42 whatever it gets.
  MirFunction own_not = straight("__kest_not", 1, 0, {copy(0, MirOperand{mir::Number{42}})});
  MirFunction f = straight("f", 1, 0, {MirStatement{mir::Unary{local(1), UnaryOpKind::Not}, 0}});
  auto c = compile_mir({own_not, f});
  ASSERT_TRUE(c->has("__kest_not"));
  EXPECT_EQ(c->compiler.runtime_imports[static_cast<std::size_t>(RuntimeFn::Not)],
            c->compiler.function_ids.at("__kest_not"));
  // A text operand goes to the import slot of Not, now the script function, so the result is 42. A
  // number is handled inline and never reaches it.
  EXPECT_EQ(c->call("f", {text("not a number")}), num(42));  // no interpreter needed
  EXPECT_EQ(c->call("f", {num(0)}), kTrue);                  // numbers stay inline
}

TEST(JitCodegenLimits, DataObjects) {
  using namespace jit_test;
  // Texts a, then asm b, then c share one sequence; called names count on their own.
  MirFunction f = straight("f", 0, 4,
                           {copy(1, MirOperand::str("a")), MirStatement{mir::Asm{"b"}, 2},
                            call(3, "print", {MirOperand::str("c"), MirOperand::str("a")}),
                            call(4, "print", {}), MirStatement{mir::Asm{"a"}, 4}});
  // Texts of a function above the limit still get objects.
  MirFunction g = straight("g", 0, 2,
                           {copy(1, MirOperand::str("d")), call(2, "other", {}), copy(2, local(1)),
                            copy(2, local(1)), copy(2, local(1)), copy(0, local(1))});
  std::vector<MirFunction> program;
  program.push_back(std::move(f));
  program.push_back(std::move(g));
  // Limit 5: f's five statements are compiled, g's six are not, yet g's text d and its called name
  // other still get objects.
  auto c = compile_mir(std::move(program), 5);
  const JitModule& m = c->compiler.module;
  auto text = [&](const std::string& t) {
    DataId id = c->compiler.text_data.at(t);
    return m.data_name(id) + "=" + std::string(m.data_bytes(id));
  };
  EXPECT_EQ(text("a"), "__str_0=a");
  EXPECT_EQ(text("b"), "__asm_1=b");
  EXPECT_EQ(text("c"), "__str_2=c");
  EXPECT_EQ(text("d"), "__str_3=d");
  EXPECT_EQ(c->compiler.text_data.size(), 4u);
  DataId print = c->compiler.builtin_name_data.at("print");
  EXPECT_EQ(m.data_name(print), "__builtin_0");
  EXPECT_EQ(m.data_bytes(print), std::string_view("print\0", 6));
  EXPECT_EQ(m.data_name(c->compiler.builtin_name_data.at("other")), "__builtin_1");
  EXPECT_FALSE(c->has("g"));
}

TEST(JitCodegenLimits, PerfMapLines) {
  // The perf map is read from /tmp/perf-<pid>.map after compiling with PERF_BUILDID_DIR set. Each
  // line holds a hex address, a nonzero size and a name, in the order f, g, __main__.
  std::string path = "/tmp/perf-" + std::to_string(::getpid()) + ".map";
  std::remove(path.c_str());
  ::setenv("PERF_BUILDID_DIR", "/tmp", 1);
  auto c = compile_text("fn f() { return 1 } fn g() { return 2 } bind start = do { f() }");
  ::unsetenv("PERF_BUILDID_DIR");
  std::ifstream in(path);
  std::vector<std::string> names;
  for (std::string addr, size, name; in >> addr >> size >> name;) {
    EXPECT_EQ(addr.find_first_not_of("0123456789abcdef"), std::string::npos) << addr;
    EXPECT_NE(size, "0");
    names.push_back(name);
  }
  std::remove(path.c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"f", "g", "__main__"}));
}

// set returns false for an unknown key such as unwind_info or a value outside the key's choices,
// and true otherwise.
TEST(JitCodegenLimits, Settings) {
  CodegenSettings s;
  EXPECT_TRUE(s.set("use_colocated_libcalls", "false"));
  EXPECT_TRUE(s.set("is_pic", "false"));
  EXPECT_TRUE(s.set("opt_level", "speed"));
  EXPECT_TRUE(s.set("enable_alias_analysis", "true"));
  EXPECT_TRUE(s.set("enable_verifier", "false"));
  EXPECT_EQ(s.opt_level, CodegenSettings::OptLevel::Speed);
  EXPECT_FALSE(s.enable_verifier);
  EXPECT_FALSE(s.set("opt_level", "fast"));
  EXPECT_FALSE(s.set("is_pic", "yes"));
  EXPECT_FALSE(s.set("unwind_info", "false"));
}

}  // namespace
}  // namespace kest::jit
