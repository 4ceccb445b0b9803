// The compile state of one run of the compile path: the code generator's
// module and the tables that program compilation fills and translation reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/jit/codegen.hpp"
#include "compiler/mir.hpp"

namespace kest::jit {

// The most argument words that a call keeps on the stack.
inline constexpr std::size_t kStackArgumentWords = 4096;

struct JitCompiler {
  explicit JitCompiler(JitBuilder builder) : module(std::move(builder)) {}

  JitModule module;
  // Every function of the program in program order, compiled or not.
  std::vector<std::string> function_names;
  // Compiled user functions by name.
  std::unordered_map<std::string, FuncId> function_ids;
  std::unordered_map<std::string, std::uint64_t> function_arities;
  // Names that the program itself defines: every function (compiled or not),
  // struct and variant. A call of one keeps the route through the call
  // dispatcher; any other builtin name is resolved when compiling.
  std::unordered_set<std::string> program_names;
  // The runtime functions, declared as imports, indexed by RuntimeFn; empty
  // until compile_program declares them.
  std::vector<FuncId> runtime_imports;
  // Data objects: "__str_{}" and "__asm_{}" by text, "__builtin_{}" by called name.
  std::unordered_map<std::string, DataId> text_data;
  std::unordered_map<std::string, DataId> builtin_name_data;
  // The pinned text word of every text constant, made once at compile time.
  std::unordered_map<std::string, std::uint64_t> text_words;
  // Long list literals: the words of their items, constants in place (see
  // literal_runs), by the List statement.
  std::unordered_map<const MirStatement*, DataId> literal_data;
  // Long list literals of many variable items: where each item's word lies
  // in the frame of a function in frame mode (see add_literal_tables), by
  // the List statement.
  std::unordered_map<const MirStatement*, DataId> literal_tables;
  // Calls of more arguments than kStackArgumentWords: their argument words
  // go to a data object instead of the stack, by the call's arguments.
  std::unordered_map<const void*, DataId> argument_data;
  // Calls the chosen entry with unit words for its parameters; none when the
  // entry was not compiled.
  std::optional<FuncId> entry_thunk;
};

}  // namespace kest::jit
