// The syntax tree: plain owned records. Copying a node copies its whole subtree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kest {

struct Expr;

// How a Box copies and frees its pointee: plainly, except for an expression,
// whose chain of left-nested operations is copied and freed in a loop (it may
// be far longer than the native stack allows recursion for).
template <class T>
std::unique_ptr<T> box_copy(const T& value) {
  return std::make_unique<T>(value);
}
template <class T>
void box_free(std::unique_ptr<T>& p) {
  p.reset();
}
std::unique_ptr<Expr> box_copy(const Expr& value);
void box_free(std::unique_ptr<Expr>& p);

// An owning pointer with value semantics: copies deep-copy the pointee.
template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  explicit Box(std::unique_ptr<T> p) : p_(std::move(p)) {}
  Box(const Box& o) : p_(o.p_ ? box_copy(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) {
      std::unique_ptr<T> fresh = o.p_ ? box_copy(*o.p_) : nullptr;
      box_free(p_);
      p_ = std::move(fresh);
    }
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    if (this != &o) {
      std::unique_ptr<T> taken = std::move(o.p_);  // o may live inside the old pointee
      box_free(p_);
      p_ = std::move(taken);
    }
    return *this;
  }
  ~Box() { box_free(p_); }

  // Gives up the pointee, leaving the box empty.
  std::unique_ptr<T> release() { return std::move(p_); }

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

// Operator codes are fixed: 0 Add ... 12 Or.
enum class InfixOp : std::uint8_t { Add, Sub, Mul, Div, Rem, Eq, Ne, Lt, Gt, Le, Ge, And, Or };
const char* infix_op_name(InfixOp op);

struct Expr;
struct Stmt;
struct FrameLayout;  // the interpreter's slots of a body
struct NumberCode;   // the interpreter's flattened form of an arithmetic
struct BlockPlan;    // the interpreter's sorted form of a loop body
struct TextLiteral;  // the interpreter's value of a text literal
struct Pattern;
struct MatchArm;
struct Item;
using Block = std::vector<Stmt>;

namespace expr {
struct Str {
  std::string text;
  // The interpreter's value of the literal, made on first use and shared by
  // every evaluation (texts are changed in place only by their sole holder).
  mutable std::shared_ptr<const TextLiteral> value{};
};
struct Number { double value = 0; };
struct Bool { bool value = false; };
struct Unit {};
// `sym` caches the interned name for the interpreter (0: not yet interned).
struct Ident {
  std::string name;
  mutable std::uint32_t sym = 0;
};
struct Do {
  Block body;
  // The slots of the block when it runs on a frame of its own, made on first use.
  mutable std::shared_ptr<const FrameLayout> layout{};
  // The interpreter's plan of the body, made on first use.
  mutable std::shared_ptr<const BlockPlan> plan{};
};
struct ElseIf;
struct If {
  Box<Expr> cond;
  Block then;
  std::vector<ElseIf> elseifs;
  std::optional<Block> else_body;
};
struct For {
  std::string var;
  Box<Expr> iter;
  Block body;
  mutable std::uint32_t var_sym = 0;
  // The interpreter's plan of the body, made on first use.
  mutable std::shared_ptr<const BlockPlan> plan{};
};
struct While {
  Box<Expr> cond;
  Block body;
  // The interpreter's plan of the body, made on first use.
  mutable std::shared_ptr<const BlockPlan> plan{};
};
struct Match { Box<Expr> scrutinee; std::vector<MatchArm> arms; };
// What a called name selects, kept by the interpreter in the call node after
// the first call: valid while `owner` and `stamp` still match the interpreter
// and the version of its tables. `kind` and `target` are the interpreter's own.
struct CallSite {
  const void* owner = nullptr;
  std::uint64_t stamp = 0;
  const void* target = nullptr;
  std::uint16_t id = 0;
  std::uint8_t extra = 0;
  std::uint8_t kind = 0;
  std::uint8_t in_place = 0;
  std::string name;  // the called name (a path joined)
  std::string_view stack_name;  // the called name as the owner keeps it for its call stack
};
struct Call {
  Box<Expr> callee;
  std::vector<Expr> args;
  mutable CallSite site{};
};
struct MethodCall { Box<Expr> receiver; std::string method; std::vector<Expr> args; };
struct Path { std::vector<std::string> segments; };
struct Range { Box<Expr> start; Box<Expr> end; };
struct Ref { Box<Expr> inner; };
struct Await { Box<Expr> inner; };
struct BinOp {
  InfixOp op = InfixOp::Add;
  Box<Expr> left;
  Box<Expr> right;
  // Set for `!x`, which is written as `x == false` but means "x is not truthy".
  bool is_not = false;
  // The interpreter's flattened form of the operation, made on first use.
  mutable std::shared_ptr<const NumberCode> code{};
  // Operations in the chain of left operands that this one ends, itself
  // included: 3 for the last `+` of `a + b + c + d` (set by the parser).
  std::uint32_t links = 1;
};
struct Array { std::vector<Expr> elements; };
struct Index { Box<Expr> object; Box<Expr> index; };
struct Closure {
  std::vector<std::string> params;
  Box<Expr> body;
  // The body as a one-statement block, built once and shared by every closure value.
  mutable std::shared_ptr<const Block> body_block;
  // The slots of the body with the parameters, made on first use.
  mutable std::shared_ptr<const FrameLayout> layout{};
};
struct Asm { std::string text; };
}  // namespace expr

// The variant index is the expression kind number (0 Str ... 20 Asm).
struct Expr {
  using Node = std::variant<expr::Str, expr::Number, expr::Bool, expr::Unit, expr::Ident, expr::Do,
                            expr::If, expr::For, expr::While, expr::Match, expr::Call,
                            expr::MethodCall, expr::Path, expr::Range, expr::Ref, expr::Await,
                            expr::BinOp, expr::Array, expr::Index, expr::Closure, expr::Asm>;
  enum class Kind : std::uint8_t {
    Str, Number, Bool, Unit, Ident, Do, If, For, While, Match, Call,
    MethodCall, Path, Range, Ref, Await, BinOp, Array, Index, Closure, Asm,
  };
  Node node;

  Kind kind() const { return static_cast<Kind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T& as() { return std::get<T>(node); }
  template <class T> const T& as() const { return std::get<T>(node); }
  template <class T> T* get_if() { return std::get_if<T>(&node); }
  template <class T> const T* get_if() const { return std::get_if<T>(&node); }
};

namespace expr {
struct ElseIf { Expr cond; Block body; };
}

namespace stmt {
struct Bind {
  std::string name;
  Expr value;
  mutable std::uint32_t sym = 0;
  // Whether the value has the form `name + a + b ...` that may append to the
  // bound text in place (0: not yet known, 1: no, 2: yes).
  mutable std::uint8_t append_form = 0;
};
struct ExprStmt { Expr expr; };
struct Return { Expr value; };
}  // namespace stmt

struct Stmt {
  using Node = std::variant<stmt::Bind, stmt::ExprStmt, stmt::Return>;
  Node node;
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T& as() { return std::get<T>(node); }
  template <class T> const T& as() const { return std::get<T>(node); }
  template <class T> T* get_if() { return std::get_if<T>(&node); }
  template <class T> const T* get_if() const { return std::get_if<T>(&node); }
};

namespace pat {
struct Wildcard {};
struct Str { std::string text; };
struct Number { double value = 0; };
struct Bool { bool value = false; };
struct Ident { std::string name; };
// The result constructors: name "ok" or "bad".
struct Constructor { std::string name; std::optional<Box<Pattern>> inner; };
struct Variant { std::string name; std::vector<Pattern> parts; };
}  // namespace pat

// The variant index is the pattern kind number (0 Wildcard ... 6 Variant).
struct Pattern {
  using Node = std::variant<pat::Wildcard, pat::Str, pat::Number, pat::Bool, pat::Ident,
                            pat::Constructor, pat::Variant>;
  Node node;
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T& as() { return std::get<T>(node); }
  template <class T> const T& as() const { return std::get<T>(node); }
  template <class T> T* get_if() { return std::get_if<T>(&node); }
  template <class T> const T* get_if() const { return std::get_if<T>(&node); }
};

struct MatchArm {
  Pattern pattern;
  Expr body;
};

namespace item {
struct Bind { std::string name; Expr value; };
struct Fn { std::string name; std::vector<std::string> params; Block body; bool is_async = false; };
struct Mod { std::string name; std::vector<Item> items; };
struct Type { std::string name; std::string target; };
struct Form { std::string name; std::vector<std::string> fields; };
struct VariantDecl { std::string name; std::uint64_t payload_count = 0; };
struct Choose { std::string name; std::vector<VariantDecl> variants; };
struct Use { std::string path; std::optional<std::string> alias; };
}  // namespace item

// The variant index is the item kind number (0 Bind ... 6 Use).
struct Item {
  using Node = std::variant<item::Bind, item::Fn, item::Mod, item::Type, item::Form, item::Choose,
                            item::Use>;
  Node node;
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T& as() { return std::get<T>(node); }
  template <class T> const T& as() const { return std::get<T>(node); }
  template <class T> T* get_if() { return std::get_if<T>(&node); }
  template <class T> const T* get_if() const { return std::get_if<T>(&node); }
};

// A chain of left-nested operations (`a + b + c ...`) of at most this many
// links counts toward the nesting limit like any other nesting, and passes
// may walk it by recursion. A longer chain is a flat list, not nesting: its
// length has no limit, so every pass that walks the tree goes along it in a
// loop (see chain_links), and the interpreter's recursive shortcuts pass it by.
inline constexpr std::uint32_t kShortChain = 64;

// The operations of the chain of left operands that `top` ends, innermost
// first: for `a - b + c` the `-` then the `+` (`top`). The chain's first
// operand is the left operand of the first link; the others are the right
// operands of the links in order.
std::vector<const expr::BinOp*> chain_links(const expr::BinOp& top);

// Convenience constructors used by the parser and by tests.
template <class T>
Expr make_expr(T node) { return Expr{Expr::Node{std::move(node)}}; }

// The direct children of a node, each passed to `visit` once, in source
// order: child expressions as `const Expr&`, bodies as `const Block&`, match
// arms as `const MatchArm&` and sub-patterns as `const Pattern&`; a block's
// children are its statements (`const Stmt&`), a statement's its expression,
// an arm's its pattern then its body. Names are not children. `visit` needs an
// overload only for the kinds the walked nodes can hand it. A walker that
// recurses through them goes along a long chain of operations in a loop of
// its own (see chain_links).
template <class Visit>
void for_each_child(const Expr& e, Visit&& visit) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, expr::Str> || std::is_same_v<T, expr::Number> ||
                      std::is_same_v<T, expr::Bool> || std::is_same_v<T, expr::Unit> ||
                      std::is_same_v<T, expr::Ident> || std::is_same_v<T, expr::Path> ||
                      std::is_same_v<T, expr::Asm>) {
          // leaves
        } else if constexpr (std::is_same_v<T, expr::Do>) {
          visit(n.body);
        } else if constexpr (std::is_same_v<T, expr::If>) {
          visit(*n.cond);
          visit(n.then);
          for (const expr::ElseIf& elseif : n.elseifs) {
            visit(elseif.cond);
            visit(elseif.body);
          }
          if (n.else_body) visit(*n.else_body);
        } else if constexpr (std::is_same_v<T, expr::For>) {
          visit(*n.iter);
          visit(n.body);
        } else if constexpr (std::is_same_v<T, expr::While>) {
          visit(*n.cond);
          visit(n.body);
        } else if constexpr (std::is_same_v<T, expr::Match>) {
          visit(*n.scrutinee);
          for (const MatchArm& arm : n.arms) visit(arm);
        } else if constexpr (std::is_same_v<T, expr::Call>) {
          visit(*n.callee);
          for (const Expr& arg : n.args) visit(arg);
        } else if constexpr (std::is_same_v<T, expr::MethodCall>) {
          visit(*n.receiver);
          for (const Expr& arg : n.args) visit(arg);
        } else if constexpr (std::is_same_v<T, expr::Range>) {
          visit(*n.start);
          visit(*n.end);
        } else if constexpr (std::is_same_v<T, expr::Ref> || std::is_same_v<T, expr::Await>) {
          visit(*n.inner);
        } else if constexpr (std::is_same_v<T, expr::BinOp>) {
          visit(*n.left);
          visit(*n.right);
        } else if constexpr (std::is_same_v<T, expr::Array>) {
          for (const Expr& element : n.elements) visit(element);
        } else if constexpr (std::is_same_v<T, expr::Index>) {
          visit(*n.object);
          visit(*n.index);
        } else {
          static_assert(std::is_same_v<T, expr::Closure>, "an expression kind is not walked");
          visit(*n.body);
        }
      },
      e.node);
}

template <class Visit>
void for_each_child(const Block& block, Visit&& visit) {
  for (const Stmt& s : block) visit(s);
}

template <class Visit>
void for_each_child(const Stmt& s, Visit&& visit) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, stmt::ExprStmt>) {
          visit(n.expr);
        } else {
          static_assert(std::is_same_v<T, stmt::Bind> || std::is_same_v<T, stmt::Return>,
                        "a statement kind is not walked");
          visit(n.value);
        }
      },
      s.node);
}

template <class Visit>
void for_each_child(const MatchArm& arm, Visit&& visit) {
  visit(arm.pattern);
  visit(arm.body);
}

template <class Visit>
void for_each_child(const Pattern& p, Visit&& visit) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, pat::Constructor>) {
          if (n.inner) visit(**n.inner);
        } else if constexpr (std::is_same_v<T, pat::Variant>) {
          for (const Pattern& part : n.parts) visit(part);
        } else {
          static_assert(std::is_same_v<T, pat::Wildcard> || std::is_same_v<T, pat::Str> ||
                            std::is_same_v<T, pat::Number> || std::is_same_v<T, pat::Bool> ||
                            std::is_same_v<T, pat::Ident>,
                        "a pattern kind is not walked");
        }
      },
      p.node);
}

// Debug forms, e.g. `BinOp(Add, Ident("x"), Number(1.0))`.
std::string debug_form(const Expr& e);
std::string debug_form(const Stmt& s);
std::string debug_form(const Pattern& p);
std::string debug_form(const MatchArm& a);
std::string debug_form(const Item& i);

}  // namespace kest
