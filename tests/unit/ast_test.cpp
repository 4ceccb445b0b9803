// Syntax tree debug forms, deep copies and the child walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

// Shorthands for the leaf expressions used to build trees by hand.
Expr number(double v) { return make_expr(expr::Number{v}); }
Expr ident(std::string name) { return make_expr(expr::Ident{std::move(name)}); }

// The names are indexed by the enum's integer codes 0 to 12, so this pins the order of the InfixOp
// enumerators.
TEST(AstTest, InfixOpNamesFollowTheirCodes) {
  const char* names[] = {"Add", "Sub", "Mul", "Div", "Rem", "Eq", "Ne",
                         "Lt",  "Gt",  "Le",  "Ge",  "And", "Or"};
  for (int code = 0; code < 13; ++code) {
    EXPECT_STREQ(infix_op_name(static_cast<InfixOp>(code)), names[code]);
  }
}

// Covers forms the parser cannot produce: negative zero, exponents, NaN, escaped strings,
// non-ASCII names, empty paths and an if with an empty else block.
TEST(AstTest, DebugFormsOfValuesTheParserCannotWrite) {
  struct Case {
    Expr e;
    const char* expected;
  };
  // Whole numbers print with .0, and an else block that is present but empty prints as Some([]).
  const Case cases[] = {
      {number(-0.0), "Number(-0.0)"},
      {number(1.5e-5), "Number(1.5e-5)"},
      {number(std::numeric_limits<double>::quiet_NaN()), "Number(NaN)"},
      {make_expr(expr::Str{"tab\there \"q\" \\"}), "Str(\"tab\\there \\\"q\\\" \\\\\")"},
      {make_expr(expr::Ident{"名前"}), "Ident(\"名前\")"},
      {make_expr(expr::Path{{}}), "Path([])"},
      {make_expr(expr::If{ident("c"), {}, {}, Block{}}),
       "If { cond: Ident(\"c\"), then: [], elseifs: [], else_body: Some([]) }"},
      {make_expr(expr::BinOp{InfixOp::Ge, number(1), number(2)}),
       "BinOp(Ge, Number(1.0), Number(2.0))"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_form(c.e), c.expected);

  Stmt bind{stmt::Bind{"x", number(1)}};
  EXPECT_EQ(debug_form(bind), "Bind(\"x\", Number(1.0))");
  // A constructor without an inner pattern prints None.
  Pattern pattern{pat::Constructor{"bad", std::nullopt}};
  EXPECT_EQ(debug_form(pattern), "Constructor(\"bad\", None)");
  MatchArm arm{Pattern{pat::Str{"a"}}, make_expr(expr::Unit{})};
  EXPECT_EQ(debug_form(arm), "MatchArm { pattern: Str(\"a\"), body: Unit }");
  Item fn{item::Fn{"f", {"a"}, {Stmt{stmt::Return{ident("a")}}}, true}};
  EXPECT_EQ(debug_form(fn),
            "Fn { name: \"f\", params: [\"a\"], body: [Return(Ident(\"a\"))], is_async: true }");
}

// Collects the addresses of every heap node reachable from a match
// expression's patterns, to show that two trees share none.
void collect_pattern_nodes(const Pattern& p, std::vector<const void*>& out) {
  // Variant parts are recorded by their vector's buffer and constructor inners by the boxed
  // pattern's address; no node is recorded for other kinds.
  if (const auto* v = p.get_if<pat::Variant>()) {
    out.push_back(v->parts.data());
    for (const Pattern& part : v->parts) collect_pattern_nodes(part, out);
  } else if (const auto* c = p.get_if<pat::Constructor>(); c && c->inner) {
    out.push_back(c->inner->get());
    collect_pattern_nodes(**c->inner, out);
  }
}

// Starts with the scrutinee box and the arms buffer, then adds every pattern node under each arm.
std::vector<const void*> match_nodes(const Expr& e) {
  const auto& m = e.as<expr::Match>();
  std::vector<const void*> out = {m.scrutinee.get(), m.arms.data()};
  for (const MatchArm& arm : m.arms) collect_pattern_nodes(arm.pattern, out);
  return out;
}

TEST(AstTest, CopyOfAMatchIsDeepAndIndependent) {
  // Uppercase names parse as variants and lowercase calls as constructors, so this pattern nests
  // variants three deep around a constructor, giving at least six heap nodes.
  ExprParseResult parsed = parse_expression(
      "match s.shape() { Pair(Circle(r), Pair(_, Sq(ok(1)))) => r * 2, Empty => 0 }");
  ASSERT_TRUE(parsed.expr.has_value()) << parsed.error;
  const Expr& original = *parsed.expr;
  const std::string before = debug_form(original);

  Expr copy = original;
  EXPECT_EQ(debug_form(copy), before);

  std::vector<const void*> a = match_nodes(original);
  std::vector<const void*> b = match_nodes(copy);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 6u);
  // No address from the original may appear among the copy's.
  for (const void* node : a) {
    EXPECT_EQ(std::count(b.begin(), b.end(), node), 0) << "shared node " << node;
  }

  // Changing the copy deep inside leaves the original as it was.
  auto& outer = copy.as<expr::Match>().arms[0].pattern.as<pat::Variant>();
  // Renames Sq, replaces ok's inner pattern and then the scrutinee's method name, reaching through
  // boxes at each depth.
  auto& inner = outer.parts[1].as<pat::Variant>().parts[1].as<pat::Variant>();
  inner.name = "Square";
  **inner.parts[0].as<pat::Constructor>().inner = Pattern{pat::Wildcard{}};
  copy.as<expr::Match>().scrutinee->as<expr::MethodCall>().method = "kind";
  EXPECT_EQ(debug_form(original), before);
  EXPECT_NE(debug_form(copy), before);
}

TEST(AstTest, BoxAssignmentCopiesAndHandlesSelfAssignment) {
  Box<Expr> a(number(1));
  Box<Expr> b(number(2));
  // Copy assignment allocates a new node instead of sharing a's.
  b = a;
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(debug_form(*b), "Number(1.0)");
  const Box<Expr>& same = b;
  // Self-assignment must leave the node intact.
  b = same;
  EXPECT_EQ(debug_form(*b), "Number(1.0)");
  Box<Expr> empty;
  // Copying an empty box gives another empty box, with no allocation.
  Box<Expr> empty_copy = empty;
  EXPECT_EQ(empty_copy.get(), nullptr);
}

// Writes each child the walk hands over as "Kind:debug form"; a block as the
// debug forms of its statements in brackets.
struct ChildTrace {
  // The trace writes into a vector the caller owns.
  std::vector<std::string>& out;

  void operator()(const Expr& e) const { out.push_back("E:" + debug_form(e)); }
  void operator()(const Stmt& s) const { out.push_back("S:" + debug_form(s)); }
  void operator()(const Pattern& p) const { out.push_back("P:" + debug_form(p)); }
  void operator()(const MatchArm& a) const { out.push_back("A:" + debug_form(a)); }
  void operator()(const Block& b) const {
    std::string text = "B:[";
    // B:[ is three characters long, so a separator is added only after the first statement.
    for (const Stmt& s : b) text += (text.size() > 3 ? ", " : "") + debug_form(s);
    out.push_back(text + "]");
  }
};

// Runs for_each_child on any node type and joins the traced children with " | ".
template <class Node>
std::string children_of(const Node& node) {
  std::vector<std::string> out;
  for_each_child(node, ChildTrace{out});
  std::string joined;
  for (const std::string& c : out) joined += (joined.empty() ? "" : " | ") + c;
  return joined;
}

Expr parsed(const char* source) {
  ExprParseResult r = parse_expression(source);
  EXPECT_TRUE(r.expr.has_value()) << source << ": " << r.error;
  // A parse failure is recorded and Unit is returned, so the remaining cases still run.
  return r.expr ? std::move(*r.expr) : make_expr(expr::Unit{});
}

TEST(AstTest, ChildWalkOfEveryExpressionKind) {
  struct Case {
    const char* source;
    const char* children;
  };
  // Leaves have no children. An if gives its condition and block, then each else-if pair and the
  // else block in order, and a closure gives only its body; method and field names are never
  // children.
  const Case cases[] = {
      {"\"s\"", ""},
      {"1", ""},
      {"true", ""},
      {"()", ""},
      {"x", ""},
      {"a::b", ""},
      {"asm!(\"nop\")", ""},
      {"do { a; return b }", "B:[Expr(Ident(\"a\")), Return(Ident(\"b\"))]"},
      {"if c { t } else if d { u } else if e { } else { v }",
       "E:Ident(\"c\") | B:[Expr(Ident(\"t\"))] | E:Ident(\"d\") | B:[Expr(Ident(\"u\"))] | "
       "E:Ident(\"e\") | B:[] | B:[Expr(Ident(\"v\"))]"},
      {"if c { t }", "E:Ident(\"c\") | B:[Expr(Ident(\"t\"))]"},
      {"for i in xs { i }", "E:Ident(\"xs\") | B:[Expr(Ident(\"i\"))]"},
      {"while w { bind v = 1 }", "E:Ident(\"w\") | B:[Bind(\"v\", Number(1.0))]"},
      {"match s { 1 => a, n => b }",
       "E:Ident(\"s\") | A:MatchArm { pattern: Number(1.0), body: Ident(\"a\") } | "
       "A:MatchArm { pattern: Ident(\"n\"), body: Ident(\"b\") }"},
      {"f(a, b)", "E:Ident(\"f\") | E:Ident(\"a\") | E:Ident(\"b\")"},
      {"r.m(a, b)", "E:Ident(\"r\") | E:Ident(\"a\") | E:Ident(\"b\")"},
      {"r.field", "E:Ident(\"r\")"},
      {"a..b", "E:Ident(\"a\") | E:Ident(\"b\")"},
      {"&x", "E:Ident(\"x\")"},
      {"wait x", "E:Ident(\"x\")"},
      {"a - b", "E:Ident(\"a\") | E:Ident(\"b\")"},
      {"[a, b, c]", "E:Ident(\"a\") | E:Ident(\"b\") | E:Ident(\"c\")"},
      {"a[i]", "E:Ident(\"a\") | E:Ident(\"i\")"},
      {"|x, y| x", "E:Ident(\"x\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(children_of(parsed(c.source)), c.children) << c.source;
}

TEST(AstTest, ChildWalkOfStatementsArmsAndPatterns) {
  Block block{Stmt{stmt::Bind{"x", number(1)}}, Stmt{stmt::ExprStmt{ident("x")}},
              Stmt{stmt::Return{ident("y")}}};
  EXPECT_EQ(children_of(block),
            "S:Bind(\"x\", Number(1.0)) | S:Expr(Ident(\"x\")) | S:Return(Ident(\"y\"))");
  // Each statement's only child is its expression.
  EXPECT_EQ(children_of(block[0]), "E:Number(1.0)");
  EXPECT_EQ(children_of(block[1]), "E:Ident(\"x\")");
  EXPECT_EQ(children_of(block[2]), "E:Ident(\"y\")");
  EXPECT_EQ(children_of(Block{}), "");

  const Expr m = parsed("match s { Pair(ok(n), bad, _) => n }");
  const MatchArm& arm = m.as<expr::Match>().arms[0];
  // An arm gives its pattern first, then its body.
  EXPECT_EQ(children_of(arm),
            "P:Variant(\"Pair\", [Constructor(\"ok\", Some(Ident(\"n\"))), "
            "Constructor(\"bad\", None), Wildcard]) | E:Ident(\"n\")");
  const Pattern& pair = arm.pattern;
  EXPECT_EQ(children_of(pair),
            "P:Constructor(\"ok\", Some(Ident(\"n\"))) | P:Constructor(\"bad\", None) | "
            "P:Wildcard");
  const auto& parts = pair.as<pat::Variant>().parts;
  // A constructor gives its inner pattern, or nothing when it has none; wildcards and other leaves
  // give nothing.
  EXPECT_EQ(children_of(parts[0]), "P:Ident(\"n\")");
  EXPECT_EQ(children_of(parts[1]), "");
  EXPECT_EQ(children_of(parts[2]), "");
  const Pattern leaves[] = {Pattern{pat::Str{"a"}}, Pattern{pat::Number{1}},
                            Pattern{pat::Bool{true}}, Pattern{pat::Ident{"n"}}};
  for (const Pattern& p : leaves) EXPECT_EQ(children_of(p), "") << debug_form(p);
}

}  // namespace
}  // namespace kest
