// Helpers shared by the MIR tests: lower a source text and check the
// invariants every lowered program keeps.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/lower_program.hpp"
#include "compiler/mir_dump.hpp"
#include "front/flatten.hpp"
#include "syntax/entry_names.hpp"
#include "syntax/parser.hpp"

namespace kest::mir_test {

// Every block ended, every target and local in range, every branch a
// two-way branch on truth, every function name distinct.
inline void expect_well_formed(const MirProgram& program) {
  std::set<std::string> names;
  for (const MirFunction& f : program.functions) {
    EXPECT_TRUE(names.insert(f.name).second) << "duplicate function " << f.name;
    const LocalId last = f.last_local();
    auto check_operand = [&](const MirOperand& o) {
      if (const auto* l = o.get_if<mir::Local>()) {
        EXPECT_LE(l->id, last) << f.name;
      }
    };
    for (const MirBlock& b : f.blocks) {
      for (const MirStatement& s : b.statements) {
        if (const auto* d = s.get_if<mir::Declare>()) {
          ASSERT_GT(d->local, f.arity) << f.name;
          ASSERT_LE(d->local, last) << f.name;
          EXPECT_FALSE(f.locals[d->local - f.arity - 1].is_mutable) << f.name;
        } else {
          EXPECT_LE(s.dest, last) << f.name;
        }
        if (const auto* k = s.get_if<mir::Copy>()) check_operand(k->value);
        if (const auto* k = s.get_if<mir::Binary>()) {
          check_operand(k->lhs);
          check_operand(k->rhs);
        }
        if (const auto* k = s.get_if<mir::Call>()) {
          for (const MirOperand& a : k->args) check_operand(a);
          check_operand(k->callee);
        }
      }
      const MirTerminator& t = b.terminator;
      EXPECT_FALSE(t.is<mir::Unterminated>()) << f.name;
      if (const auto* g = t.get_if<mir::Goto>()) {
        EXPECT_LT(g->target, f.blocks.size());
      }
      if (const auto* sw = t.get_if<mir::Switch>()) {
        ASSERT_EQ(sw->cases.size(), 1u) << f.name;
        EXPECT_EQ(sw->cases[0].value, 1u) << f.name;
        EXPECT_LT(sw->cases[0].target, f.blocks.size());
        EXPECT_LT(sw->otherwise, f.blocks.size());
        check_operand(sw->value);
      }
    }
  }
}

// Lowers a program text the way the compile path does (entry binding from
// the items, duplicates removed) and checks its invariants.
inline MirProgram lower_text(const std::string& source) {
  ParseResult parsed = parse_source(source);
  EXPECT_TRUE(parsed.ok()) << source << ": " << parsed.error.value_or("");
  std::vector<Item> items = remove_duplicate_definitions(std::move(parsed.items));
  MirProgram program = lower_program(items, find_entry_binding(items));
  expect_well_formed(program);
  return program;
}

inline const MirFunction* find_function(const MirProgram& program, const std::string& name) {
  for (const MirFunction& f : program.functions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The dump of one function of a lowered program text, or a note that it is missing.
inline std::string dump_of(const std::string& source, const std::string& name) {
  MirProgram program = lower_text(source);
  const MirFunction* f = find_function(program, name);
  return f ? dump_function(*f) : "no function " + name;
}

// The function names of a lowered program text, separated by spaces.
inline std::string function_names(const std::string& source) {
  std::string out;
  for (const MirFunction& f : lower_text(source).functions) {
    if (!out.empty()) out += " ";
    out += f.name;
  }
  return out;
}

}  // namespace kest::mir_test
