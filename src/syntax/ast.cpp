// Debug forms of the syntax tree, in the derived structural style:
// `Kind(a, b)` for unnamed fields, `Kind { name: value, ... }` for named ones.
#include "syntax/ast.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "syntax/text_forms.hpp"

namespace kest {

namespace {

// Thirteen names in the order of InfixOp, because infix_op_name indexes this table by the enum's
// numeric value: Le, value 9, gives "Le". A new operator needs its name at the same position.
constexpr const char* kInfixOpNames[] = {
    "Add", "Sub", "Mul", "Div", "Rem", "Eq", "Ne", "Lt", "Gt", "Le", "Ge", "And", "Or",
};

// Appends debug forms to one output text; one overload per node type.
class DebugWriter {
 public:
  // The text built so far. form_of moves it out once the node is written, so each writer produces
  // one debug form.
  std::string out;

  // The writer is itself the visitor: std::visit calls whichever operator() overload below matches
  // the node's alternative, and that overload appends to out.
  void write(const Expr& e) { std::visit(*this, e.node); }
  void write(const Stmt& s) { std::visit(*this, s.node); }
  void write(const Pattern& p) { std::visit(*this, p.node); }
  void write(const Item& i) { std::visit(*this, i.node); }
  void write(const MatchArm& a) {
    out += "MatchArm { pattern: ";
    write(a.pattern);
    out += ", body: ";
    write(a.body);
    out += " }";
  }
  // Every name and text goes through quote_text, so names appear quoted, as in Ident("x").
  void write(const std::string& text) { out += quote_text(text); }
  // A variant declaration has no kind name of its own and is written as a bare pair, e.g. ("Some",
  // 1) for one payload.
  void write(const item::VariantDecl& v) {
    out += '(';
    write(v.name);
    out += ", ";
    out += std::to_string(v.payload_count);
    out += ')';
  }
  void write(const expr::ElseIf& e) {
    out += '(';
    write(e.cond);
    out += ", ";
    list(e.body);
    out += ')';
  }

  // Writes square brackets around the elements, with ", " only between them, so an empty vector
  // gives [].
  template <class T>
  void list(const std::vector<T>& xs) {
    out += '[';
    for (size_t i = 0; i < xs.size(); ++i) {
      if (i > 0) out += ", ";
      write(xs[i]);
    }
    out += ']';
  }

  // `Name(` + fields + `)`; each argument is written as a field.
  template <class... Fields>
  void tuple(std::string_view name, const Fields&... fields) {
    // The fold expression below calls one on each argument in order. first keeps separators to the
    // gaps between fields, so a call with no fields gives Name().
    out += name;
    out += '(';
    bool first = true;
    auto one = [&](const auto& f) {
      if (!first) out += ", ";
      first = false;
      field(f);
    };
    (one(fields), ...);
    out += ')';
  }

  // Expressions.
  void operator()(const expr::Str& e) { tuple("Str", e.text); }
  // A double has no write overload, so its text comes from float_debug_form and is spliced in
  // directly rather than through tuple.
  void operator()(const expr::Number& e) { out += "Number(" + float_debug_form(e.value) + ")"; }
  void operator()(const expr::Bool& e) { out += e.value ? "Bool(true)" : "Bool(false)"; }
  void operator()(const expr::Unit&) { out += "Unit"; }
  void operator()(const expr::Ident& e) { tuple("Ident", e.name); }
  void operator()(const expr::Do& e) { tuple("Do", e.body); }
  void operator()(const expr::If& e) {
    out += "If { cond: ";
    write(*e.cond);
    out += ", then: ";
    list(e.then);
    out += ", elseifs: ";
    list(e.elseifs);
    out += ", else_body: ";
    // An absent else is written None and a present one Some([...]) around its statements.
    if (e.else_body) {
      out += "Some(";
      list(*e.else_body);
      out += ')';
    } else {
      out += "None";
    }
    out += " }";
  }
  void operator()(const expr::For& e) {
    out += "For { var: ";
    write(e.var);
    out += ", iter: ";
    write(*e.iter);
    out += ", body: ";
    list(e.body);
    out += " }";
  }
  void operator()(const expr::While& e) {
    out += "While { cond: ";
    write(*e.cond);
    out += ", body: ";
    list(e.body);
    out += " }";
  }
  void operator()(const expr::Match& e) { tuple("Match", e.scrutinee, e.arms); }
  void operator()(const expr::Call& e) { tuple("Call", e.callee, e.args); }
  void operator()(const expr::MethodCall& e) {
    out += "MethodCall { receiver: ";
    write(*e.receiver);
    out += ", method: ";
    write(e.method);
    out += ", args: ";
    list(e.args);
    out += " }";
  }
  void operator()(const expr::Path& e) { tuple("Path", e.segments); }
  void operator()(const expr::Range& e) { tuple("Range", e.start, e.end); }
  void operator()(const expr::Ref& e) { tuple("Ref", e.inner); }
  void operator()(const expr::Await& e) { tuple("Await", e.inner); }
  // A chain of operations is written in a loop: every opening first, then
  // the first operand, then each right operand with its closing.
  void operator()(const expr::BinOp& e) {
    // Left-nested operations are written without recursing along the left side. For a - b + c the
    // links are [-, +]. The reversed loop writes "BinOp(Add, BinOp(Sub, ", then a, then ", b)" and
    // ", c)", which gives BinOp(Add, BinOp(Sub, a, b), c). Right operands are still written by
    // recursion.
    const std::vector<const expr::BinOp*> links = chain_links(e);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
      out += "BinOp(";
      out += infix_op_name((*link)->op);
      out += ", ";
    }
    // The innermost link's left operand is the chain's first operand. It is not a BinOp, or
    // chain_links would have gone further.
    write(*links.front()->left);
    for (const expr::BinOp* link : links) {
      out += ", ";
      write(*link->right);
      out += ')';
    }
  }
  void operator()(const expr::Array& e) { tuple("Array", e.elements); }
  void operator()(const expr::Index& e) { tuple("Index", e.object, e.index); }
  void operator()(const expr::Closure& e) { tuple("Closure", e.params, e.body); }
  void operator()(const expr::Asm& e) { tuple("Asm", e.text); }

  // Statements.
  void operator()(const stmt::Bind& s) { tuple("Bind", s.name, s.value); }
  void operator()(const stmt::ExprStmt& s) { tuple("Expr", s.expr); }
  void operator()(const stmt::Return& s) { tuple("Return", s.value); }

  // Patterns.
  void operator()(const pat::Wildcard&) { out += "Wildcard"; }
  void operator()(const pat::Str& p) { tuple("Str", p.text); }
  void operator()(const pat::Number& p) { out += "Number(" + float_debug_form(p.value) + ")"; }
  void operator()(const pat::Bool& p) { out += p.value ? "Bool(true)" : "Bool(false)"; }
  void operator()(const pat::Ident& p) { tuple("Ident", p.name); }
  void operator()(const pat::Constructor& p) {
    out += "Constructor(";
    write(p.name);
    out += ", ";
    if (p.inner) {
      out += "Some(";
      write(**p.inner);
      out += ')';
    } else {
      out += "None";
    }
    out += ')';
  }
  void operator()(const pat::Variant& p) { tuple("Variant", p.name, p.parts); }

  // Items.
  void operator()(const item::Bind& i) {
    out += "Bind { name: ";
    write(i.name);
    out += ", value: ";
    write(i.value);
    out += " }";
  }
  void operator()(const item::Fn& i) {
    out += "Fn { name: ";
    write(i.name);
    out += ", params: ";
    list(i.params);
    out += ", body: ";
    list(i.body);
    out += i.is_async ? ", is_async: true }" : ", is_async: false }";
  }
  void operator()(const item::Mod& i) {
    out += "Mod { name: ";
    write(i.name);
    out += ", items: ";
    list(i.items);
    out += " }";
  }
  void operator()(const item::Type& i) {
    out += "Type { name: ";
    write(i.name);
    out += ", target: ";
    write(i.target);
    out += " }";
  }
  void operator()(const item::Form& i) {
    out += "Form { name: ";
    write(i.name);
    out += ", fields: ";
    list(i.fields);
    out += " }";
  }
  void operator()(const item::Choose& i) {
    out += "Choose { name: ";
    write(i.name);
    out += ", variants: ";
    list(i.variants);
    out += " }";
  }
  void operator()(const item::Use& i) {
    out += "Use { path: ";
    write(i.path);
    out += ", alias: ";
    if (i.alias) {
      out += "Some(";
      write(*i.alias);
      out += ')';
    } else {
      out += "None";
    }
    out += " }";
  }

 private:
  // Chooses how tuple writes each argument: a Box is written through to its pointee and a vector
  // as a bracketed list. Those two overloads are more specialised than this one, so they win.
  template <class T>
  void field(const T& x) {
    write(x);
  }
  template <class T>
  void field(const Box<T>& x) {
    write(*x);
  }
  template <class T>
  void field(const std::vector<T>& xs) {
    list(xs);
  }
};

// Each call uses a fresh writer, so two forms never share text.
template <class T>
std::string form_of(const T& node) {
  DebugWriter w;
  w.write(node);
  return std::move(w.out);
}

}  // namespace

// The numeric value of op selects the table entry, so it must lie in 0..12.
const char* infix_op_name(InfixOp op) { return kInfixOpNames[static_cast<int>(op)]; }

// Walks down left operands while they are operations. For a - b + c it pushes + then -, stops at
// the identifier a, and reverses to [-, +]. A null left also ends the walk. Right operands are
// never followed, so a + (b * c) is a single link.
std::vector<const expr::BinOp*> chain_links(const expr::BinOp& top) {
  std::vector<const expr::BinOp*> links;
  for (const expr::BinOp* b = &top; b != nullptr;) {
    links.push_back(b);
    const Expr* left = b->left.get();
    b = left != nullptr ? left->get_if<expr::BinOp>() : nullptr;
  }
  std::reverse(links.begin(), links.end());
  return links;
}

std::unique_ptr<Expr> box_copy(const Expr& value) {
  const auto* top = value.get_if<expr::BinOp>();
  // Any other expression is copied plainly. Operations nested inside it still pass through Box
  // copies, and so back here.
  if (top == nullptr) return std::make_unique<Expr>(value);
  // Innermost link first, each new link taking the copy so far as its left
  // operand; a plain copy of a link would copy its left operand by recursion.
  const std::vector<const expr::BinOp*> links = chain_links(*top);
  const Expr* first = links.front()->left.get();
  // A chain whose innermost link has no left operand starts from an empty box.
  std::unique_ptr<Expr> out = first != nullptr ? std::make_unique<Expr>(*first) : nullptr;
  for (const expr::BinOp* link : links) {
    // Every field but the left operand, as the implicit copy would.
    expr::BinOp copy{link->op,   Box<Expr>(std::move(out)), link->right, link->is_not, link->code,
                     link->links};
    // The copy's initializer above follows BinOp's field order (op, left, right, is_not, code,
    // links), so a field added to BinOp must be added there too. right is copied through its Box,
    // which recurses into that operand only. The wrapped link becomes out, the next link's left
    // operand, so the last pass leaves the copy of top.
    out = std::make_unique<Expr>(Expr{Expr::Node{std::move(copy)}});
  }
  return out;
}

void box_free(std::unique_ptr<Expr>& p) {
  // Unhooks a chain from the top, one link at a time: each node is freed with
  // its left box already empty, so the freeing does not recurse along it.
  while (p != nullptr) {
    auto* b = p->get_if<expr::BinOp>();
    if (b == nullptr) break;
    // Takes the left box out before the reassignment below destroys the node. That node's own Box
    // destructor then finds its left empty, so only its right operand is freed by recursion.
    std::unique_ptr<Expr> left = b->left.release();
    p = std::move(left);
  }
  p.reset();
}

std::string debug_form(const Expr& e) { return form_of(e); }
std::string debug_form(const Stmt& s) { return form_of(s); }
std::string debug_form(const Pattern& p) { return form_of(p); }
std::string debug_form(const MatchArm& a) { return form_of(a); }
std::string debug_form(const Item& i) { return form_of(i); }

}  // namespace kest
