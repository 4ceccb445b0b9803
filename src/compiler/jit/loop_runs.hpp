// Loops of big functions as functions of their own. A function translated
// in frame mode keeps its locals in a frame of words, which keeps the
// allocator's work in proportion to its size but gives its loops none of
// the code that registers allow. So each loop of such a function that is
// entered at one block only, and small enough for registers, is compiled
// apart, in registers: it reads the locals it shares with the rest of the
// function from the frame when it starts and writes back those it changed
// when it leaves, and tells its caller which way it left. A function in
// registers keeps its loops inline, where entering them costs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/jit/pieces.hpp"
#include "compiler/mir.hpp"
#include "compiler/num_types.hpp"

namespace kest::jit {

struct LoopRuns {
  // The program with the loops made functions, each after the function it
  // came from; empty when no loop was outlined.
  std::vector<MirFunction> functions;
  // By loop: its parameters' frame words in its caller's frame, as a
  // piece's (the caller passes its frame's address).
  std::unordered_map<std::string, PieceFrame> frames;
  // By caller: by local, whether one of its loops names it (so that it
  // lives in the frame).
  std::unordered_map<std::string, std::vector<bool>> shared;
};

// `program`: the functions after the long runs were outlined; `frames` the
// pieces' frames; `runs` the names of those runs (whose frame is another
// function's, so they keep their loops); `compiled` which functions become
// machine code.
LoopRuns outline_loops(const std::vector<MirFunction>& program,
                       const std::unordered_map<std::string, PieceFrame>& frames,
                       const std::unordered_set<std::string>& runs,
                       const std::function<bool(const MirFunction&)>& compiled);

// Gives each loop the types of its caller's locals.
void add_loop_types(NumTypes& types, const LoopRuns& loops);

// By block: whether it is on a cycle of the control flow.
std::vector<std::uint8_t> blocks_in_loops(const MirFunction& f);

}  // namespace kest::jit
