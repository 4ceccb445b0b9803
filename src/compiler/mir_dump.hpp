// A readable text form of MIR, for tests and debugging.
#pragma once

#include <string>

#include "compiler/mir.hpp"

namespace kest {

std::string dump_operand(const MirOperand& operand);
std::string dump_statement(const MirStatement& statement);
std::string dump_terminator(const MirTerminator& terminator);
// A header line "fn NAME(PARAMS) arity N", one line per created local
// ("  _4 x mut", "  _5 -", unnamed as "-"), then each block "bbI:" with its statements
// and terminator indented by two spaces.
std::string dump_function(const MirFunction& function);
// Every function, separated by blank lines.
std::string dump_program(const MirProgram& program);

}  // namespace kest
