// Translation of one MIR function into the body of a compiled function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/jit/jit_compiler.hpp"
#include "compiler/mir.hpp"
#include "compiler/num_types.hpp"

namespace kest::jit {

// What program compilation hands to the translation of one function.
struct TranslationContext {
  const JitCompiler& compiler;  // data objects, runtime imports, compiled functions
  const NumTypes& number_types;
  const std::string& function_name;
  // For a piece of a split function or a loop made a function of its own:
  // its frame; null otherwise.
  const struct PieceFrame* frame = nullptr;
  // For a function whose long runs of statements or loops are functions of
  // their own, and for each such run: by local, whether a run or loop and
  // anything else name it.
  const std::vector<bool>* shared = nullptr;
  // The function calls runs, which work on its frame: it takes frame mode,
  // as runs do.
  bool calls_runs = false;
  // By loop made a function of its own: the frame words it reads and writes.
  const std::unordered_map<std::string, struct PieceFrame>* loop_frames = nullptr;
  // A run: its one parameter is the address of its function's frame, whose
  // word run_slots[x] holds its local x.
  bool run = false;
  const std::vector<LocalId>* run_slots = nullptr;
  // A run of blocks on a loop of its function.
  bool run_in_loop = false;
  // A loop made a function of its own.
  bool loop = false;
  // The names of all runs and loops made functions of their own (each
  // called with the frame's address), or null when there are none.
  const std::unordered_set<std::string>* runs = nullptr;
  // The program's entry, run once, or one of its pieces: code outside its
  // loops is compact, which costs the code generator least.
  bool entry = false;
};

// The word of an operand known when compiling: numbers, truth values, unit
// and the texts that the data scan met; none for a local.
std::optional<std::uint64_t> constant_word(const MirOperand& operand, const JitCompiler& compiler);

// List literals of at least this many items keep the words of their
// constant items in data: the code stays small however long the literal.
inline constexpr std::size_t kLiteralDataItems = 32;

// Makes the data object of a long list literal (its items' words, 0 where an
// item is not a constant); nothing for a short one.
void add_literal_data(JitCompiler& compiler, const MirStatement& statement);

// A long literal with at least this many variable items copies their words
// from the frame of a function in frame mode in one loop.
inline constexpr std::size_t kLiteralTableItems = 64;

// Makes the tables of the long literals of `function` that have data: for
// each variable item, its place in the data, its frame word (`slots`, when
// given, maps locals to frame words) and whether `integers` holds it.
void add_literal_tables(JitCompiler& compiler, const MirFunction& function,
                        const LocalSet* integers, const std::vector<LocalId>* slots);

// Emits the body of `function` into `builder`, which was begun for it.
void translate_function(FunctionBuilder& builder, const MirFunction& function,
                        const TranslationContext& context);

}  // namespace kest::jit
