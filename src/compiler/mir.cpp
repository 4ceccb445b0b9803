/*
 * Builds MirFunction values and edits their blocks, checking every block number against the block
 * list and ending the run through mir_fatal when one is out of range.
 */
#include "compiler/mir.hpp"

#include <cstdio>
#include <cstdlib>

namespace kest {

void mir_fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

MirFunction MirFunction::make(std::string name, std::uint64_t arity) {
  MirFunction f;
  f.name = std::move(name);
  f.arity = arity;
  // The single block returns at once with nothing written to local 0.
  f.blocks.push_back(MirBlock{{}, MirTerminator{mir::Return{}}});
  return f;
}

void MirFunction::set_terminator(BlockId block, MirTerminator terminator) {
  if (block >= blocks.size()) mir_fatal("index out of bounds");
  blocks[block].terminator = std::move(terminator);
}

void MirFunction::push_statement(BlockId block, MirStatement statement) {
  if (block >= blocks.size()) mir_fatal("index out of bounds");
  blocks[block].statements.push_back(std::move(statement));
}

void MirFunction::close_with_return(BlockId block, std::optional<MirOperand> value) {
  if (block >= blocks.size()) mir_fatal("index out of bounds");
  MirBlock& b = blocks[block];
  // A block that already returns, jumps or switches keeps its own ending, and `value` is then
  // dropped.
  if (!b.terminator.is<mir::Unterminated>()) return;
  if (value) b.statements.push_back(MirStatement{mir::Copy{std::move(*value)}, 0});
  b.terminator = MirTerminator{mir::Return{}};
}

}  // namespace kest
