// Big functions in pieces. The code generator's register allocation costs
// grow with blocks times registers, so a long function (an entry of
// thousands of statements) would compile in quadratic time and memory. Such
// a function is cut, where its control flow passes straight through, into
// pieces of bounded size, each compiled as a function of its own. The
// function itself becomes a small driver: it keeps the locals that more than
// one piece uses in a frame of words on its stack, and calls the pieces in
// turn with the frame's address until one of them returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "compiler/mir.hpp"
#include "compiler/num_types.hpp"

namespace kest::jit {

// Functions larger than this, in the units of translation_size (a call of
// many arguments weighs as much as many statements), are cut into pieces
// of about kPieceUnits units.
inline constexpr std::uint64_t kSplitUnits = 2000;
inline constexpr std::uint64_t kPieceUnits = 1000;

// What the translation of a piece needs: its parameters are locals of the
// frame, read from it on entry and written back on every return.
struct PieceFrame {
  // The frame word of each parameter: parameter i + 1 in slots[i].
  std::vector<std::uint32_t> slots;
  // The parameters the piece writes.
  std::vector<LocalId> written;
  // The function it is a piece of, and by each of its locals the local of
  // that function it stands for (none for local 0, the piece's own result).
  std::string function;
  std::vector<LocalId> origin;
  // A piece of the program's entry, run once: it keeps its locals in the
  // frame, which costs the code generator least. A piece of any other
  // function may run hot: it keeps them in registers within the budget of
  // any function.
  bool once = false;
};

// A function compiled as a driver of its pieces.
struct SplitFunction {
  std::string name;
  std::uint64_t arity = 0;
  std::uint32_t frame_words = 0;
  // The frame words of the function's parameters (1..arity) and result.
  std::vector<std::uint32_t> param_slots;
  std::uint32_t result_slot = 0;
  std::vector<std::string> pieces;  // in the order they run
};

struct SplitProgram {
  // Every function of the program, the split ones replaced by their pieces;
  // empty when no function was split.
  std::vector<MirFunction> functions;
  std::unordered_map<std::string, PieceFrame> frames;  // by piece name
  std::vector<SplitFunction> split;
};

// Cuts the functions that `compiled` accepts and that are longer than
// kSplitUnits. Pieces return the true word when the function returned
// in them, the false word when the next piece is to run.
SplitProgram split_big_functions(const std::vector<MirFunction>& functions,
                                 const std::function<bool(const MirFunction&)>& compiled);

// Calls fn on every local a statement names: its destination, what it
// reads, a called local and the local a Declare starts. On a statement that
// is not const, fn may rename them.
template <class S, class F>
void for_each_local(S& s, F&& fn) {
  if (auto* d = std::get_if<mir::Declare>(&s.kind)) {
    fn(d->local);
    return;
  }
  fn(s.dest);
  auto operand = [&](auto& o) {
    if (auto* l = std::get_if<mir::Local>(&o.node)) fn(l->id);
  };
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, mir::Copy> || std::is_same_v<K, mir::Unary>) {
          operand(k.value);
        } else if constexpr (std::is_same_v<K, mir::Binary>) {
          operand(k.lhs);
          operand(k.rhs);
        } else if constexpr (std::is_same_v<K, mir::Call>) {
          for (auto& a : k.args) operand(a);
          operand(k.callee);
        } else if constexpr (std::is_same_v<K, mir::List>) {
          for (auto& e : k.elements) operand(e);
        } else if constexpr (std::is_same_v<K, mir::Index>) {
          operand(k.base);
          operand(k.index);
        }
      },
      s.kind);
}

// The same over a block's statements and the value its branch reads.
template <class B, class F>
void for_each_block_local(B& block, F&& fn) {
  for (auto& s : block.statements) for_each_local(s, fn);
  if (auto* sw = std::get_if<mir::Switch>(&block.terminator.node)) {
    if (auto* l = std::get_if<mir::Local>(&sw->value.node)) fn(l->id);
  }
}

// Which owner (0 a function, its parts from 1) names each local: a local
// that two owners name is shared between them.
class LocalOwners {
 public:
  void name(LocalId x, std::uint32_t who) {
    if (x >= owner_.size()) {
      owner_.resize(x + 1, kNobody);
      shared_.resize(x + 1, false);
    }
    if (owner_[x] == kNobody)
      owner_[x] = who;
    else if (owner_[x] != who)
      shared_[x] = true;
  }
  bool shared(LocalId x) const { return x < shared_.size() && shared_[x]; }
  std::vector<bool> take_shared() { return std::move(shared_); }

 private:
  static constexpr std::uint32_t kNobody = UINT32_MAX;
  std::vector<std::uint32_t> owner_;
  std::vector<bool> shared_;
};

// Functions larger than this, counted in statements and their operands (a
// call of many arguments or a long list literal weighs as much as many
// statements) plus the words a piece takes from its frame, are translated
// in frame mode: their locals live in a frame of words instead of registers.
inline constexpr std::size_t kFrameModeSize = 4000;
std::size_t translation_size(const MirFunction& function, std::size_t frame_words);
// Whether a function of `size` units, `loop_units` of them in loop blocks,
// with `variables` locals that are not handed straight from their write to
// their one read, is translated in frame mode: the allocator's work on it in
// registers grows with its blocks times its registers, which its size times
// its variables and temporaries estimates (fresh temporaries for each
// statement of a loop block, for the best code; elsewhere they are handed
// out again). Past a budget, the frame costs less.
bool wants_frame_mode(std::size_t size, std::size_t loop_units, std::size_t variables);
// What one statement weighs in that count.
std::size_t statement_units(const MirStatement& statement);

// In a function of more than kRunsFromSize units (translated in frame mode
// once it has runs), a block of at least twice this
// many statements (a long loop body) has its statements, a run of this many
// at a time, compiled as functions of their own that work on the function's
// frame: each body the code generator sees stays small. So does a region of
// blocks of at least this many statements that is entered at its first
// block and left for one block after it (a row of ifs in a loop body).
inline constexpr std::size_t kRunStatements = 400;
inline constexpr std::size_t kRunsFromSize = kFrameModeSize / 2;

struct OutlinedRuns {
  // The program with the runs made functions, each after the function it
  // came from; empty when no block was long enough.
  std::vector<MirFunction> functions;
  std::unordered_set<std::string> runs;
  // The runs of blocks on a loop of their function.
  std::unordered_set<std::string> in_loops;
  // By each function that calls runs and by each run: by local, whether a
  // run and anything else name it (the function's parameters and result
  // count as named by the function).
  std::unordered_map<std::string, std::vector<bool>> shared;
  std::unordered_map<std::string, std::string> origin;  // by run: its function
  // By run: by each of its locals, the local of its function (its word of
  // the frame) that it stands for.
  std::unordered_map<std::string, std::vector<LocalId>> slots;
};

// `program`: the functions after split_big_functions, `frames` their pieces'
// frames, `compiled` which of them become machine code.
OutlinedRuns outline_long_runs(const std::vector<MirFunction>& program,
                               const std::unordered_map<std::string, PieceFrame>& frames,
                               const std::function<bool(const MirFunction&)>& compiled);

// Gives `part` the types of the locals of `function` that its locals stand
// for (`origin`, by local of the part; UINT64_MAX for none).
void add_part_types(NumTypes& types, const std::string& part, const std::string& function,
                    const std::vector<LocalId>& origin);

// Gives each run the types of its function's locals.
void add_run_types(NumTypes& types, const OutlinedRuns& runs);

// Adds to `types`, found for the functions before they were cut, the types
// of the pieces' locals: each has the type of the local it stands for, so
// that a number crosses from piece to piece with its bits and is known as
// a number on both sides, whether or not its function was cut.
void add_piece_types(NumTypes& types, const SplitProgram& split);

}  // namespace kest::jit
