// MIR: the intermediate form between the syntax tree and machine code. Every
// function, lifted closure and the generated entry "__main__" becomes one
// MirFunction: numbered locals and a control-flow graph of basic blocks whose
// statements compute values into locals. Plain owned data; nothing is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kest {

using LocalId = std::uint64_t;
using BlockId = std::uint64_t;

// The numbers order the operators: 0 to 4 are arithmetic, 5 to 12 yield truth values.
enum class BinOpKind : std::uint8_t { Add, Sub, Mul, Div, Rem, Eq, Ne, Lt, Le, Gt, Ge, And, Or };
enum class UnaryOpKind : std::uint8_t { Neg, Not };

namespace mir {
// Operands.
struct Int {
  std::int64_t value = 0;
};
struct Number {
  double value = 0;
};
struct Str {
  std::string text;
};
struct Bool {
  bool value = false;
};
struct Func {
  std::string name;
};  // a function named by text; a call by name as callee
struct Unit {};
struct Local {
  LocalId id = 0;
};
}  // namespace mir

struct MirOperand {
  using Node =
      std::variant<mir::Int, mir::Number, mir::Str, mir::Bool, mir::Func, mir::Unit, mir::Local>;
  Node node;

  static MirOperand number(double v) { return {mir::Number{v}}; }
  static MirOperand str(std::string t) { return {mir::Str{std::move(t)}}; }
  static MirOperand boolean(bool v) { return {mir::Bool{v}}; }
  static MirOperand func(std::string n) { return {mir::Func{std::move(n)}}; }
  static MirOperand unit() { return {mir::Unit{}}; }
  static MirOperand local(LocalId id) { return {mir::Local{id}}; }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&node);
  }
};

namespace mir {
// Statement kinds.
struct Copy {
  MirOperand value;
};
struct Binary {
  MirOperand lhs;
  MirOperand rhs;
  BinOpKind op = BinOpKind::Add;
};
struct Unary {
  MirOperand value;
  UnaryOpKind op = UnaryOpKind::Neg;
};
struct Call {
  std::vector<MirOperand> args;
  MirOperand callee;
};
struct List {
  std::vector<MirOperand> elements;
};
struct Index {
  MirOperand base;
  MirOperand index;
};
struct Asm {
  std::string text;
};
struct Declare {
  LocalId local = 0;
};  // start of a temporary; no destination, no effect

// Terminators.
struct Unterminated {};
struct Goto {
  BlockId target = 0;
};
struct SwitchCase {
  std::uint64_t value = 0;
  BlockId target = 0;
};
struct Switch {
  MirOperand value;
  std::vector<SwitchCase> cases;
  BlockId otherwise = 0;
};
struct Return {};
}  // namespace mir

struct MirStatement {
  using Kind = std::variant<mir::Copy, mir::Binary, mir::Unary, mir::Call, mir::List, mir::Index,
                            mir::Asm, mir::Declare>;
  Kind kind;
  LocalId dest = 0;  // the receiving local; unused by Declare

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&kind);
  }
  // The receiving local, none for Declare.
  std::optional<LocalId> destination() const {
    if (is<mir::Declare>()) return std::nullopt;
    return dest;
  }
};

// Calls fn on each operand a statement reads, in operand order: the value of
// Copy and Unary, both sides of Binary, the arguments of Call (not its
// callee), the elements of List, the base and index of Index.
template <class F>
void for_each_operand(const MirStatement& s, F&& fn) {
  if (const auto* k = s.get_if<mir::Copy>()) {
    fn(k->value);
  } else if (const auto* k = s.get_if<mir::Binary>()) {
    fn(k->lhs);
    fn(k->rhs);
  } else if (const auto* k = s.get_if<mir::Unary>()) {
    fn(k->value);
  } else if (const auto* k = s.get_if<mir::Call>()) {
    for (const MirOperand& a : k->args) fn(a);
  } else if (const auto* k = s.get_if<mir::List>()) {
    for (const MirOperand& e : k->elements) fn(e);
  } else if (const auto* k = s.get_if<mir::Index>()) {
    fn(k->base);
    fn(k->index);
  }
}

struct MirTerminator {
  using Node = std::variant<mir::Unterminated, mir::Goto, mir::Switch, mir::Return>;
  Node node;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&node);
  }
};

struct MirBlock {
  std::vector<MirStatement> statements;
  MirTerminator terminator{mir::Unterminated{}};
};

struct LocalDecl {
  std::optional<std::string> name;  // bound variables and loop variables only
  bool is_mutable = false;          // false for temporaries, written exactly once
};

// Locals: 0 is the result, 1..arity the parameters (a lifted closure's
// captures follow its own parameters), then `locals[i]` describes local
// arity + 1 + i. Block 0 is the entry block.
struct MirFunction {
  std::string name;
  std::vector<LocalDecl> locals;
  std::vector<MirBlock> blocks;
  std::vector<std::string> param_names;
  std::uint64_t arity = 0;

  // One block with no statements ending in Return.
  static MirFunction make(std::string name, std::uint64_t arity);
  static MirFunction make_main() { return make("__main__", 0); }

  void set_terminator(BlockId block, MirTerminator terminator);
  void push_statement(BlockId block, MirStatement statement);
  // Ends a body: on a still unterminated block, copies `value` (when given)
  // into local 0 and returns; a block that already has a terminator is kept.
  void close_with_return(BlockId block, std::optional<MirOperand> value);

  // The number of the highest local the lowering created (arity when none).
  LocalId last_local() const { return arity + locals.size(); }
};

// Calls fn on each successor of b that exists in f.
template <class F>
void for_each_successor(const MirFunction& f, const MirBlock& b, F&& fn) {
  if (const auto* g = b.terminator.get_if<mir::Goto>()) {
    if (g->target < f.blocks.size()) fn(g->target);
  } else if (const auto* sw = b.terminator.get_if<mir::Switch>()) {
    for (const mir::SwitchCase& c : sw->cases) {
      if (c.target < f.blocks.size()) fn(c.target);
    }
    if (sw->otherwise < f.blocks.size()) fn(sw->otherwise);
  }
}

struct MirProgram {
  std::vector<MirFunction> functions;
  std::string entry = "__main__";
};

// Ends the run on a broken internal invariant of the MIR or its lowering.
[[noreturn]] void mir_fatal(const char* message);

}  // namespace kest
