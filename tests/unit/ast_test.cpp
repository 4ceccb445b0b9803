// Syntax tree debug forms and deep copies.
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

Expr number(double v) { return make_expr(expr::Number{v}); }
Expr ident(std::string name) { return make_expr(expr::Ident{std::move(name)}); }

TEST(AstTest, InfixOpNamesFollowTheirCodes) {
  const char* names[] = {"Add", "Sub", "Mul", "Div", "Rem", "Eq", "Ne",
                         "Lt",  "Gt",  "Le",  "Ge",  "And", "Or"};
  for (int code = 0; code < 13; ++code) {
    EXPECT_STREQ(infix_op_name(static_cast<InfixOp>(code)), names[code]);
  }
}

TEST(AstTest, DebugFormsOfValuesTheParserCannotWrite) {
  struct Case {
    Expr e;
    const char* expected;
  };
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
  if (const auto* v = p.get_if<pat::Variant>()) {
    out.push_back(v->parts.data());
    for (const Pattern& part : v->parts) collect_pattern_nodes(part, out);
  } else if (const auto* c = p.get_if<pat::Constructor>(); c && c->inner) {
    out.push_back(c->inner->get());
    collect_pattern_nodes(**c->inner, out);
  }
}

std::vector<const void*> match_nodes(const Expr& e) {
  const auto& m = e.as<expr::Match>();
  std::vector<const void*> out = {m.scrutinee.get(), m.arms.data()};
  for (const MatchArm& arm : m.arms) collect_pattern_nodes(arm.pattern, out);
  return out;
}

TEST(AstTest, CopyOfAMatchIsDeepAndIndependent) {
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
  for (const void* node : a) {
    EXPECT_EQ(std::count(b.begin(), b.end(), node), 0) << "shared node " << node;
  }

  // Changing the copy deep inside leaves the original as it was.
  auto& outer = copy.as<expr::Match>().arms[0].pattern.as<pat::Variant>();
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
  b = a;
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(debug_form(*b), "Number(1.0)");
  const Box<Expr>& same = b;
  b = same;
  EXPECT_EQ(debug_form(*b), "Number(1.0)");
  Box<Expr> empty;
  Box<Expr> empty_copy = empty;
  EXPECT_EQ(empty_copy.get(), nullptr);
}

}  // namespace
}  // namespace kest
