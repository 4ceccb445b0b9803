/*
 * Turns MIR into readable text. dump_program joins functions, dump_function prints a header, a
 * table of created locals and each block, and the statement, terminator and operand dumpers build
 * each line. They share one way of quoting text and of naming locals, so a local reads the same
 * wherever it appears.
 */
#include "compiler/mir_dump.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace kest {
namespace {

// Indexed by the BinOpKind number, so the order must match the enum: Add at 0 prints "add", Or at
// 12 prints "or".
constexpr std::array<std::string_view, 13> kBinOpNames = {
    "add", "sub", "mul", "div", "rem", "eq", "ne", "lt", "le", "gt", "ge", "and", "or",
};

// Only quote, backslash, newline and tab are escaped, so a"b prints as "a\"b"; every other byte
// passes through unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Comma-separated with no trailing separator; an empty list gives an empty string, so a call with
// no arguments prints "call @f()".
std::string operand_list(const std::vector<MirOperand>& operands) {
  std::string out;
  for (const MirOperand& o : operands) {
    if (!out.empty()) out += ", ";
    out += dump_operand(o);
  }
  return out;
}

// Local 3 prints as _3, whether it is a destination, an operand or a row of the locals table.
std::string local_name(LocalId id) { return fmt::format("_{}", id); }

}  // namespace

std::string dump_operand(const MirOperand& operand) {
  // The "i" suffix keeps integer constants apart from Number constants in the text.
  if (const auto* o = operand.get_if<mir::Int>()) return fmt::format("{}i", o->value);
  if (const auto* o = operand.get_if<mir::Number>()) return fmt::format("{}", o->value);
  if (const auto* o = operand.get_if<mir::Str>()) return quoted(o->text);
  if (const auto* o = operand.get_if<mir::Bool>()) return o->value ? "true" : "false";
  if (const auto* o = operand.get_if<mir::Func>()) return "@" + o->name;
  if (const auto* o = operand.get_if<mir::Local>()) return local_name(o->id);
  // Unit is the only alternative left here.
  return "()";
}

std::string dump_statement(const MirStatement& s) {
  // Built before the kind is known; the Declare line at the end does not use it.
  std::string dest = local_name(s.dest);
  if (const auto* k = s.get_if<mir::Copy>()) return dest + " = " + dump_operand(k->value);
  if (const auto* k = s.get_if<mir::Binary>()) {
    return fmt::format("{} = {} {}, {}", dest, kBinOpNames[static_cast<std::size_t>(k->op)],
                       dump_operand(k->lhs), dump_operand(k->rhs));
  }
  if (const auto* k = s.get_if<mir::Unary>()) {
    return fmt::format("{} = {} {}", dest, k->op == UnaryOpKind::Neg ? "neg" : "not",
                       dump_operand(k->value));
  }
  if (const auto* k = s.get_if<mir::Call>()) {
    return fmt::format("{} = call {}({})", dest, dump_operand(k->callee), operand_list(k->args));
  }
  if (const auto* k = s.get_if<mir::List>()) {
    return fmt::format("{} = list [{}]", dest, operand_list(k->elements));
  }
  if (const auto* k = s.get_if<mir::Index>()) {
    return fmt::format("{} = index {}, {}", dest, dump_operand(k->base), dump_operand(k->index));
  }
  if (const auto* k = s.get_if<mir::Asm>()) return dest + " = asm " + quoted(k->text);
  // Every other statement kind has returned above, so only Declare reaches here.
  return "declare " + local_name(s.get_if<mir::Declare>()->local);
}

std::string dump_terminator(const MirTerminator& t) {
  if (const auto* g = t.get_if<mir::Goto>()) return fmt::format("goto bb{}", g->target);
  if (const auto* sw = t.get_if<mir::Switch>()) {
    std::string cases;
    for (const mir::SwitchCase& c : sw->cases) {
      if (!cases.empty()) cases += ", ";
      cases += fmt::format("{} => bb{}", c.value, c.target);
    }
    // For example "switch _4 [0 => bb2, 1 => bb3] else bb5".
    return fmt::format("switch {} [{}] else bb{}", dump_operand(sw->value), cases, sw->otherwise);
  }
  if (t.is<mir::Return>()) return "return";
  // An Unterminated block shows up here when it is dumped before lowering gives it an ending.
  return "unterminated";
}

std::string dump_function(const MirFunction& f) {
  std::string params;
  for (const std::string& p : f.param_names) {
    if (!params.empty()) params += ", ";
    params += p;
  }
  std::string out = fmt::format("fn {}({}) arity {}\n", f.name, params, f.arity);
  // Row i is local arity + 1 + i, so the result and the parameters get no row; with arity 2 the
  // first row is _3.
  for (std::size_t i = 0; i < f.locals.size(); ++i) {
    const LocalDecl& d = f.locals[i];
    out += fmt::format("  {} {}{}\n", local_name(f.arity + 1 + i), d.name.value_or("-"),
                       d.is_mutable ? " mut" : "");
  }
  for (std::size_t b = 0; b < f.blocks.size(); ++b) {
    out += fmt::format("bb{}:\n", b);
    for (const MirStatement& s : f.blocks[b].statements) out += "  " + dump_statement(s) + "\n";
    out += "  " + dump_terminator(f.blocks[b].terminator) + "\n";
  }
  return out;
}

std::string dump_program(const MirProgram& program) {
  std::string out;
  for (const MirFunction& f : program.functions) {
    // The blank line goes before every function but the first, so the text neither starts nor ends
    // with one.
    if (!out.empty()) out += "\n";
    out += dump_function(f);
  }
  return out;
}

}  // namespace kest
