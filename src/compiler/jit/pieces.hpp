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
#include <unordered_map>
#include <vector>

#include "compiler/mir.hpp"

namespace kest::jit {

// Functions with more statements than this are cut into pieces of about
// kPieceStatements statements.
inline constexpr std::uint64_t kSplitStatements = 4000;
inline constexpr std::uint64_t kPieceStatements = 1000;

// What the translation of a piece needs: its parameters are locals of the
// frame, read from it on entry and written back on every return.
struct PieceFrame {
  // The frame word of each parameter: parameter i + 1 in slots[i].
  std::vector<std::uint32_t> slots;
  // The parameters the piece writes.
  std::vector<LocalId> written;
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
// kSplitStatements. Pieces return the true word when the function returned
// in them, the false word when the next piece is to run.
SplitProgram split_big_functions(const std::vector<MirFunction>& functions,
                                 const std::function<bool(const MirFunction&)>& compiled);

}  // namespace kest::jit
