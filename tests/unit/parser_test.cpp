// Parsing of expressions, statements and items, checked through debug forms
// and error texts.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "syntax/parser.hpp"

namespace kest {
namespace {

// One row of a table: the source text and either its expected debug form or its expected error,
// depending on which checker reads it.
struct Case {
  const char* source;
  const char* expected;  // debug form, or error text
};

// The debug forms of all items, separated by " | ".
std::string items_form(const std::vector<Item>& items) {
  // No items give an empty string, which is what the table expects for empty and comment-only
  // sources.
  std::string out;
  for (const Item& item : items) {
    if (!out.empty()) out += " | ";
    out += debug_form(item);
  }
  return out;
}

// ASSERT returns from this helper on the first row that fails to parse, skipping later rows,
// because *r.expr would be empty.
void check_exprs(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ExprParseResult r = parse_expression(c.source);
    ASSERT_TRUE(r.expr.has_value()) << "source: " << c.source << "\nerror: " << r.error;
    EXPECT_EQ(debug_form(*r.expr), c.expected) << "source: " << c.source;
  }
}

// A row passes only if parsing fails and the error text matches exactly.
void check_expr_errors(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ExprParseResult r = parse_expression(c.source);
    EXPECT_FALSE(r.expr.has_value()) << "source: " << c.source;
    EXPECT_EQ(r.error, c.expected) << "source: " << c.source;
  }
}

// Whole-source rows; if parsing fails, the printed message is *r.error.
void check_items(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ParseResult r = parse_source(c.source);
    ASSERT_TRUE(r.ok()) << "source: " << c.source << "\nerror: " << *r.error;
    EXPECT_EQ(items_form(r.items), c.expected) << "source: " << c.source;
  }
}

// Besides the message, a failed parse must return no items at all. This holds even when items
// before the error were complete, as in "bind a = 1 bind b".
void check_source_errors(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ParseResult r = parse_source(c.source);
    ASSERT_FALSE(r.ok()) << "source: " << c.source;
    EXPECT_EQ(*r.error, c.expected) << "source: " << c.source;
    EXPECT_TRUE(r.items.empty()) << "source: " << c.source;
  }
}

// n must not be negative, since s.size() * n converts it to an unsigned size for reserve.
std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Operators at one level group to the left, so a - b - c is (a - b) - c, and comparisons chain
// rather than fail. From loosest to tightest: ||, then &&, then all six comparisons together, then
// + and -, then *, / and %. A single | parses the same as ||, and parentheses override the order.
TEST(ParserTest, OperatorPrecedence) {
  check_exprs({
      {"1 + 2 * 3", "BinOp(Add, Number(1.0), BinOp(Mul, Number(2.0), Number(3.0)))"},
      {"a * b + c", "BinOp(Add, BinOp(Mul, Ident(\"a\"), Ident(\"b\")), Ident(\"c\"))"},
      {"a - b - c", "BinOp(Sub, BinOp(Sub, Ident(\"a\"), Ident(\"b\")), Ident(\"c\"))"},
      {"x % 2 / 3", "BinOp(Div, BinOp(Rem, Ident(\"x\"), Number(2.0)), Number(3.0))"},
      {"a < b < c", "BinOp(Lt, BinOp(Lt, Ident(\"a\"), Ident(\"b\")), Ident(\"c\"))"},
      {"a != b <= c >= d > e",
       "BinOp(Gt, BinOp(Ge, BinOp(Le, BinOp(Ne, Ident(\"a\"), Ident(\"b\")), Ident(\"c\")), "
       "Ident(\"d\")), Ident(\"e\"))"},
      {"a == b + 1", "BinOp(Eq, Ident(\"a\"), BinOp(Add, Ident(\"b\"), Number(1.0)))"},
      {"a || b && c == d",
       "BinOp(Or, Ident(\"a\"), BinOp(And, Ident(\"b\"), BinOp(Eq, Ident(\"c\"), Ident(\"d\"))))"},
      {"a | b || c", "BinOp(Or, BinOp(Or, Ident(\"a\"), Ident(\"b\")), Ident(\"c\"))"},
      {"(a || b) && c", "BinOp(And, BinOp(Or, Ident(\"a\"), Ident(\"b\")), Ident(\"c\"))"},
  });
}

// Prefixes are rewritten: -x becomes 0 - x and !x becomes x == false, so later stages see only
// BinOp. Ownership words before an operand vanish, & makes a Ref, and wait makes an Await.
TEST(ParserTest, PrefixOperators) {
  check_exprs({
      {"-x * y", "BinOp(Mul, BinOp(Sub, Number(0.0), Ident(\"x\")), Ident(\"y\"))"},
      {"-f(1)", "BinOp(Sub, Number(0.0), Call(Ident(\"f\"), [Number(1.0)]))"},
      {"!done", "BinOp(Eq, Ident(\"done\"), Bool(false))"},
      {"&x", "Ref(Ident(\"x\"))"},
      {"wait f()", "Await(Call(Ident(\"f\"), []))"},
      {"own lend share move copy x", "Ident(\"x\")"},
      {"-(-x)", "BinOp(Sub, Number(0.0), BinOp(Sub, Number(0.0), Ident(\"x\")))"},
  });
  // A prefix minus or ! cannot directly follow another prefix, even with spaces between them;
  // -(-x) above shows that parentheses allow it.
  check_expr_errors({
      {"--x", "unexpected token in expression: Minus"},
      {"- - - x", "unexpected token in expression: Minus"},
      {"!!x", "unexpected token in expression: Not"},
      {"wait", "unexpected token in expression: Eof"},
  });
}

// A dot with no parentheses is still a method call with no arguments, and 型 reads as the name
// "type". Commas between arguments are optional, and a trailing one is allowed. A path built on a
// call keeps the call's debug form as its first segment. A range's right end is a single primary,
// so 0..n + 1 adds to the range and 0..f(1) calls it.
TEST(ParserTest, Postfix) {
  check_exprs({
      {"p.x", "MethodCall { receiver: Ident(\"p\"), method: \"x\", args: [] }"},
      {"s.len()", "MethodCall { receiver: Ident(\"s\"), method: \"len\", args: [] }"},
      {"s.push(1, 2).型",
       "MethodCall { receiver: MethodCall { receiver: Ident(\"s\"), method: \"push\", args: "
       "[Number(1.0), Number(2.0)] }, method: \"type\", args: [] }"},
      {"Shape::Circle(2)", "Call(Path([\"Shape\", \"Circle\"]), [Number(2.0)])"},
      {"a::b::c", "Path([\"a\", \"b\", \"c\"])"},
      {"f()::x", "Path([\"Call(Ident(\\\"f\\\"), [])\", \"x\"])"},
      {"f(1)(2)", "Call(Call(Ident(\"f\"), [Number(1.0)]), [Number(2.0)])"},
      {"xs[0][1]", "Index(Index(Ident(\"xs\"), Number(0.0)), Number(1.0))"},
      {"f(1 2,)", "Call(Ident(\"f\"), [Number(1.0), Number(2.0)])"},
      {"0..10", "Range(Number(0.0), Number(10.0))"},
      {"0..n + 1", "BinOp(Add, Range(Number(0.0), Ident(\"n\")), Number(1.0))"},
      {"0..own", "Range(Number(0.0), Ident(\"own\"))"},
      {"0..f(1)", "Call(Range(Number(0.0), Ident(\"f\")), [Number(1.0)])"},
  });
  // The range's right end takes no prefix minus, so 0..-1 fails at the Minus.
  check_expr_errors({
      {"p.1", "expected identifier, got Number(\"1\")"},
      {"a::1", "expected identifier, got Number(\"1\")"},
      {"f(1", "expected RParen, got Eof"},
      {"xs[1", "expected RBracket, got Eof"},
      {"0..-1", "unexpected token in expression: Minus"},
  });
}

// Keywords from several languages map to one form: verdadero and falso to Bool, and 好 and bon to
// the ok identifier. asm works with or without the !, and async before an expression is dropped.
// Seventeen digits print as 1e16.
TEST(ParserTest, PrimaryValues) {
  check_exprs({
      {"()", "Unit"},
      {"(1)", "Number(1.0)"},
      {"3.25", "Number(3.25)"},
      {"10000000000000000", "Number(1e16)"},
      {"\"a\\\"b\\n\"", "Str(\"a\\\"b\\n\")"},
      {"true", "Bool(true)"},
      {"verdadero", "Bool(true)"},
      {"falso", "Bool(false)"},
      {"x", "Ident(\"x\")"},
      {"[1, 2, 3,]", "Array([Number(1.0), Number(2.0), Number(3.0)])"},
      {"[]", "Array([])"},
      {"ok(1)", "Call(Ident(\"ok\"), [Number(1.0)])"},
      {"好(1)", "Call(Ident(\"ok\"), [Number(1.0)])"},
      {"bon(1)", "Call(Ident(\"ok\"), [Number(1.0)])"},
      {"none", "Ident(\"none\")"},
      {"asm!(\"nop\")", "Asm(\"nop\")"},
      {"asm(\"nop\")", "Asm(\"nop\")"},
      {"async f()", "Call(Ident(\"f\"), [])"},
  });
  // Too many digits for a double read as infinity.
  check_exprs({{("1" + repeat("0", 400)).c_str(), "Number(inf)"}});
  // parse_expression must consume the whole input: after a complete a, the b is reported against
  // an expected Eof. A token the lexer could not read shows as Error with its text.
  check_expr_errors({
      {"", "unexpected token in expression: Eof"},
      {"}", "unexpected token in expression: RBrace"},
      {"@", "unexpected token in expression: Error(\"@\")"},
      {"(1", "expected RParen, got Eof"},
      {"[1, 2", "expected RBracket, got Eof"},
      {"asm!(42)", "asm!() expects a string literal, got Number(\"42\")"},
      {"asm!\"x\"", "expected LParen, got String(\"x\")"},
      {"asm!(\"x\"", "expected RParen, got Eof"},
      {"a b", "expected Eof, got Ident(\"b\")"},
  });
}

// Parameters may be separated by commas or spaces, and 型 again reads as type. An empty list needs
// the space in | |; written as ||, it fails, and the error names the 5 where a parameter was
// expected.
TEST(ParserTest, Closures) {
  check_exprs({
      {"| | 5", "Closure([], Number(5.0))"},
      {"|x| x * 2", "Closure([\"x\"], BinOp(Mul, Ident(\"x\"), Number(2.0)))"},
      {"|a, b| a + b", "Closure([\"a\", \"b\"], BinOp(Add, Ident(\"a\"), Ident(\"b\")))"},
      {"|a b 型| a", "Closure([\"a\", \"b\", \"type\"], Ident(\"a\"))"},
      {"f(|x| x, 1)", "Call(Ident(\"f\"), [Closure([\"x\"], Ident(\"x\")), Number(1.0)])"},
  });
  // A closure needs a body, so end of input after the list, or an unclosed list, fails.
  check_expr_errors({
      {"|| 5", "expected identifier, got Number(\"5\")"},
      {"|x|", "unexpected token in expression: Eof"},
      {"|x", "unexpected token in expression: Eof"},
  });
}

// A bare brace block is a Do, and statements part at newlines or semicolons. A bare return, with
// or without a value, is wrapped into a one-statement Do. An if condition may be parenthesised,
// and while takes a full && condition.
TEST(ParserTest, BlocksAndControlFlow) {
  check_exprs({
      {"do { 1 }", "Do([Expr(Number(1.0))])"},
      {"{ bind a = 1; a }", "Do([Bind(\"a\", Number(1.0)), Expr(Ident(\"a\"))])"},
      {"{ bind i = i + 1 }", "Do([Bind(\"i\", BinOp(Add, Ident(\"i\"), Number(1.0)))])"},
      {"{ a\n b }", "Do([Expr(Ident(\"a\")), Expr(Ident(\"b\"))])"},
      {"{ return }", "Do([Return(Unit)])"},
      {"{ return; }", "Do([Return(Unit)])"},
      {"{ return 1 }", "Do([Return(Number(1.0))])"},
      {"return", "Do([Return(Unit)])"},
      {"return 5", "Do([Return(Number(5.0))])"},
      {"if a {}", "If { cond: Ident(\"a\"), then: [], elseifs: [], else_body: None }"},
      {"if a { 1 } else if b { 2 } else { 3 }",
       "If { cond: Ident(\"a\"), then: [Expr(Number(1.0))], elseifs: [(Ident(\"b\"), "
       "[Expr(Number(2.0))])], else_body: Some([Expr(Number(3.0))]) }"},
      {"if (a && b) { }",
       "If { cond: BinOp(And, Ident(\"a\"), Ident(\"b\")), then: [], elseifs: [], else_body: None "
       "}"},
      {"while a && b { }", "While { cond: BinOp(And, Ident(\"a\"), Ident(\"b\")), body: [] }"},
      {"for i in 0..10 { }",
       "For { var: \"i\", iter: Range(Number(0.0), Number(10.0)), body: [] }"},
      {"for x in xs.items() { print(x) }",
       "For { var: \"x\", iter: MethodCall { receiver: Ident(\"xs\"), method: \"items\", args: [] "
       "}, body: [Expr(Call(Ident(\"print\"), [Ident(\"x\")]))] }"},
  });
  // if reads a shorter condition than while: if a && b fails at the And, where while a && b above
  // parses, and for's range stops at the Plus of 0..n + 1. Assignment without bind is not a
  // statement. A return inside call parentheses tries to read a value and hits the closing
  // parenthesis.
  check_expr_errors({
      {"if a && b { }", "expected LBrace, got And"},
      {"for i in 0..n + 1 { }", "expected LBrace, got Plus"},
      {"for 1 in x {}", "expected identifier, got Number(\"1\")"},
      {"for i of x {}", "expected In, got Ident(\"of\")"},
      {"while x", "expected LBrace, got Eof"},
      {"if a { } else x", "expected LBrace, got Ident(\"x\")"},
      {"do 1", "expected LBrace, got Number(\"1\")"},
      {"{ 1", "expected RBrace, got Eof"},
      {"{ bind x 1 }", "expected Eq, got Number(\"1\")"},
      {"{ x = 1 }", "unexpected token in expression: Eq"},
      {"{ bind 1 = 2 }", "expected identifier, got Number(\"1\")"},
      {"f(return)", "unexpected token in expression: RParen"},
  });
}

// The words ok and bad (bad also from 悪い), bare or with one inner pattern, become Constructor.
// Another name with parentheses becomes Variant, and a bare name, capitalised or not, is Ident.
// Arms part with commas or nothing, trailing commas are allowed inside variant patterns, and an
// empty arm list is accepted.
TEST(ParserTest, MatchArmsAndPatterns) {
  check_exprs({
      {"match r { ok(v) => v, bad(e) => 0, _ => 1 }",
       "Match(Ident(\"r\"), [MatchArm { pattern: Constructor(\"ok\", Some(Ident(\"v\"))), body: "
       "Ident(\"v\") }, MatchArm { pattern: Constructor(\"bad\", Some(Ident(\"e\"))), body: "
       "Number(0.0) }, MatchArm { pattern: Wildcard, body: Number(1.0) }])"},
      {"match s { Circle(r) => r, Empty => 0 }",
       "Match(Ident(\"s\"), [MatchArm { pattern: Variant(\"Circle\", [Ident(\"r\")]), body: "
       "Ident(\"r\") }, MatchArm { pattern: Ident(\"Empty\"), body: Number(0.0) }])"},
      {"match x { 1 => a \"s\" => b true => c ok => d 悪い => e }",
       "Match(Ident(\"x\"), [MatchArm { pattern: Number(1.0), body: Ident(\"a\") }, MatchArm { "
       "pattern: Str(\"s\"), body: Ident(\"b\") }, MatchArm { pattern: Bool(true), body: "
       "Ident(\"c\") }, MatchArm { pattern: Constructor(\"ok\", None), body: Ident(\"d\") }, "
       "MatchArm { pattern: Constructor(\"bad\", None), body: Ident(\"e\") }])"},
      {"match p.kind { Pair(_, Sq(2,),) => 1, none => 2, 好(bad(_)) => 3 }",
       "Match(MethodCall { receiver: Ident(\"p\"), method: \"kind\", args: [] }, [MatchArm { "
       "pattern: Variant(\"Pair\", [Wildcard, Variant(\"Sq\", [Number(2.0)])]), body: "
       "Number(1.0) }, MatchArm { pattern: Ident(\"none\"), body: Number(2.0) }, MatchArm { "
       "pattern: Constructor(\"ok\", Some(Constructor(\"bad\", Some(Wildcard)))), body: "
       "Number(3.0) }])"},
      {"match x { }", "Match(Ident(\"x\"), [])"},
  });
  // A pattern cannot start with a parenthesis. The scrutinee, like an if condition, stops before
  // +, so the brace is reported missing.
  check_expr_errors({
      {"match x { 1 2 }", "expected FatArrow, got Number(\"2\")"},
      {"match x { ok(1 => 2 }", "expected RParen, got FatArrow"},
      {"match x { (a) => 1 }", "expected identifier, got LParen"},
      {"match x { A(1 => 2 }", "expected identifier, got FatArrow"},
      {"match x { _ => 1", "expected RBrace, got Eof"},
      {"match x + 1 { }", "expected LBrace, got Plus"},
  });
}

// Items keep only names: generics, parameter types, return types, where clauses and ownership
// words are parsed and dropped. async before bind is dropped, but before fn it sets is_async. A
// choose keeps each variant's field count, typed or not, and なし reads as none. form fields part at
// commas or semicolons.
TEST(ParserTest, Items) {
  check_items({
      {"", ""},
      {"// only a comment\n# and another", ""},
      {"bind x = 1", "Bind { name: \"x\", value: Number(1.0) }"},
      {"async bind x = 1", "Bind { name: \"x\", value: Number(1.0) }"},
      {"bind a = 1 bind b = a",
       "Bind { name: \"a\", value: Number(1.0) } | Bind { name: \"b\", value: Ident(\"a\") }"},
      {"fn f<T>(own a: List<T>, &b) -> Number where T: X { return a }",
       "Fn { name: \"f\", params: [\"a\", \"b\"], body: [Return(Ident(\"a\"))], is_async: false "
       "}"},
      {"async fn g() { }", "Fn { name: \"g\", params: [], body: [], is_async: true }"},
      {"fn f(型) {}", "Fn { name: \"f\", params: [\"type\"], body: [], is_async: false }"},
      {"fn f(lend x, y: Map<K, List<V>>, own & z) -> A<B> {}",
       "Fn { name: \"f\", params: [\"x\", \"y\", \"z\"], body: [], is_async: false }"},
      {"mod m { bind a = 1 fn f() {} mod n { } }",
       "Mod { name: \"m\", items: [Bind { name: \"a\", value: Number(1.0) }, Fn { name: \"f\", "
       "params: [], body: [], is_async: false }, Mod { name: \"n\", items: [] }] }"},
      {"type Meters as Number", "Type { name: \"Meters\", target: \"Ident(\\\"Number\\\")\" }"},
      {"type L<T> as List<T>",
       "Type { name: \"L\", target: \"Ident(\\\"List\\\")<Ident(\\\"T\\\")>\" }"},
      {"use \"lib.kest\" as lib", "Use { path: \"lib.kest\", alias: Some(\"lib\") }"},
      {"use \"lib.kest\"", "Use { path: \"lib.kest\", alias: None }"},
      {"form Point { x, y }", "Form { name: \"Point\", fields: [\"x\", \"y\"] }"},
      {"form Pair<T> { a: T; b: List<T>, }", "Form { name: \"Pair\", fields: [\"a\", \"b\"] }"},
      {"choose Shape { Circle(r: Number), Square(Number), Empty }",
       "Choose { name: \"Shape\", variants: [(\"Circle\", 1), (\"Square\", 1), (\"Empty\", 0)] "
       "}"},
      {"choose P<T> { Two(a: T, b: List<T>); なし }",
       "Choose { name: \"P\", variants: [(\"Two\", 2), (\"none\", 0)] }"},
  });
}

// A typed last field or a `type` item followed by further items must not
// swallow the closing brace or the next item.
TEST(ParserTest, TypeAnnotationsEndAtBracesAndItems) {
  // The last two rows show a type item ending at the next keyword and at a newline.
  check_items({
      {"form P { x: Number, y: Number }", "Form { name: \"P\", fields: [\"x\", \"y\"] }"},
      {"mod m { type N as Number }",
       "Mod { name: \"m\", items: [Type { name: \"N\", target: \"Ident(\\\"Number\\\")\" }] }"},
      {"type N as Number fn main() { }",
       "Type { name: \"N\", target: \"Ident(\\\"Number\\\")\" } | Fn { name: \"main\", params: [], "
       "body: [], is_async: false }"},
      {"type N as Number\nbind x = 1",
       "Type { name: \"N\", target: \"Ident(\\\"Number\\\")\" } | Bind { name: \"x\", value: "
       "Number(1.0) }"},
  });
}

// At top level only items may start, so a call, a block, an if or a trailing semicolon is refused.
// bind x = a @ fails at top level because the expression ends at a. A type item needs as instead
// of =, and each incomplete item names the token it stopped on.
TEST(ParserTest, ItemErrors) {
  check_source_errors({
      {"use lib", "use: expected string path, got Ident(\"lib\")"},
      {"use \"x\" as 1", "expected identifier, got Number(\"1\")"},
      {"print(\"hi\")", "unexpected token at top level: Ident(\"print\")"},
      {"do { }", "unexpected token at top level: Do"},
      {"if a { }", "unexpected token at top level: If"},
      {"async 1", "unexpected token at top level: Number(\"1\")"},
      {"bind x = 1;", "unexpected token at top level: Semicolon"},
      {"bind x 1", "expected Eq, got Number(\"1\")"},
      {"bind a = 1 bind b", "expected Eq, got Eof"},
      {"bind x = 1 + @", "unexpected token in expression: Error(\"@\")"},
      {"bind x = a @", "unexpected token at top level: Error(\"@\")"},
      {"fn f() { return", "unexpected token in expression: Eof"},
      {"fn f() { x = 1 }", "unexpected token in expression: Eq"},
      {"fn (a) {}", "expected identifier, got LParen"},
      {"fn f(a b {}", "expected identifier, got LBrace"},
      {"fn f() -> Number", "expected LBrace, got Eof"},
      {"fn f() { }}", "unexpected token at top level: RBrace"},
      {"mod m { bind a = 1", "expected RBrace, got Eof"},
      {"mod m { 1 }", "unexpected token at top level: Number(\"1\")"},
      {"mod m<T> { }", "expected LBrace, got Lt"},  // modules take no generics
      {"mod { }", "expected identifier, got LBrace"},
      {"type T = Number", "expected As, got Eq"},
      {"form P { 1 }", "expected identifier, got Number(\"1\")"},
      {"form 1 { }", "expected identifier, got Number(\"1\")"},
      {"form P<T> x", "expected LBrace, got Ident(\"x\")"},
      {"form P<T> { a: T", "expected RBrace, got Eof"},
      {"choose S<T> { A } bind", "expected identifier, got Eof"},
      {"choose S { A(x }", "expected identifier, got RBrace"},
      {"choose S { A(x) B(", "expected RParen, got Eof"},
  });
}

TEST(ParserTest, NestingLimitAtTheBoundary) {
  // Each parenthesis is one level; the innermost operand is one more.
  std::string ok = repeat("(", kMaxNestingDepth - 1) + "1" + repeat(")", kMaxNestingDepth - 1);
  // Nesting exactly at the limit parses.
  EXPECT_TRUE(parse_expression(ok).expr.has_value());
  // One level over the limit gives the depth error itself, not a generic syntax error.
  std::string deep = repeat("(", kMaxNestingDepth) + "1" + repeat(")", kMaxNestingDepth);
  EXPECT_EQ(parse_expression(deep).error, "nesting too deep");

  // A flat chain of operators is not nesting, however long; nesting inside
  // and around it keeps its limit.
  for (int n : {kMaxNestingDepth - 1, kMaxNestingDepth, 10000}) {
    // Chains at, one over and far past the limit parse, including chains that mix the ||, < and *
    // levels.
    EXPECT_TRUE(parse_expression("1" + repeat(" + 1", n)).expr.has_value()) << n;
    EXPECT_TRUE(parse_expression("x" + repeat(" || x < 2 * x", n)).expr.has_value()) << n;
  }
  const std::string chain = "1" + repeat(" - 1", 10000);
  // Parentheses around a 10000-operand chain are accepted when they stop kShortChain + 3 levels
  // short of the limit.
  const int around = kMaxNestingDepth - static_cast<int>(kShortChain) - 3;
  EXPECT_TRUE(parse_expression(repeat("(", around) + chain + repeat(")", around)).expr.has_value());
  // A too-deep nest still fails, whether it comes before or after the chain.
  EXPECT_EQ(parse_expression(deep + " + " + chain).error, "nesting too deep");
  EXPECT_EQ(parse_expression(chain + " + " + deep).error, "nesting too deep");
  // Operands nested on the right: each level counts, chain or not.
  EXPECT_EQ(
      parse_expression(repeat("1 + (", kMaxNestingDepth) + "1" + repeat(")", kMaxNestingDepth))
          .error,
      "nesting too deep");

  // Moderate real-world nesting is fine.
  ParseResult r = parse_source("fn f() { " + repeat("if a { ", 60) + repeat("} ", 60) + "}");
  // Sixty nested if blocks inside a function body stay well within the limit.
  EXPECT_TRUE(r.ok()) << *r.error;
}

// Deep input fails cleanly instead of exhausting the native stack, whether
// the depth comes from recursion or from left-nested loops.
TEST(ParserTest, DeepInputIsRefused) {
  // 100000 levels is far above the limit. Most of these inputs are never closed, so the depth
  // error must come on the way in, before end of input. Left-nested forms such as f()(), a[0][0],
  // x.a.a and 0..1..1 are refused as well.
  constexpr int n = 100000;
  const std::vector<std::string> exprs = {
      repeat("(", n) + "1" + repeat(")", n),
      repeat("{", n),
      repeat("if ", n) + "x",
      repeat("[", n),
      repeat("-(", n) + "1" + repeat(")", n),
      repeat("!(", n) + "x",
      repeat("|x| ", n) + "x",
      repeat("return ", n) + "1",
      repeat("async ", n) + "1",
      repeat("do { ", n),
      repeat("f(", n),
      repeat("while ", n),
      repeat("for i in ", n),
      repeat("match ", n),
      repeat("x..(", n),
      repeat("a[", n),
      "f" + repeat("()", n),
      "x" + repeat(".a", n),
      "x" + repeat(".a(1)", n),
      "a" + repeat("[0]", n),
      "0" + repeat("..1", n),
      // Chains on the right at every level of a deep nest: too high, not too deep.
      repeat("1" + repeat(" + 1", 100) + " + (", 200) + "1" + repeat(")", 200),
  };
  // Each input must fail with exactly the depth error, not a later syntax error.
  for (const std::string& e : exprs) {
    ExprParseResult r = parse_expression(e);
    EXPECT_FALSE(r.expr.has_value()) << e.substr(0, 40);
    EXPECT_EQ(r.error, "nesting too deep") << e.substr(0, 40);
  }
  // The same holds for nested modules, for nested constructor and variant patterns inside a match,
  // and for an expression inside a bind.
  const std::vector<std::string> sources = {
      repeat("mod m { ", n),
      "fn f() { match x { " + repeat("A(", n),
      "fn f() { match x { " + repeat("ok(", n),
      "bind x = " + repeat("(", n),
  };
  for (const std::string& s : sources) {
    ParseResult r = parse_source(s);
    // value_or("ok") turns an unexpected success into a readable mismatch instead of dereferencing
    // an empty error.
    EXPECT_EQ(r.error.value_or("ok"), "nesting too deep") << s.substr(0, 40);
  }
}

// The job is filled before the thread starts and read only after it is joined, so the two threads
// never use it at the same time.
struct StackJob {
  std::vector<std::string> sources;
  std::vector<std::string> failures;
};

// Runs on the small-stack thread. Each source is parsed, its items are copied, and the first one
// is printed, so parsing, copying and printing of the deepest trees all use this stack. Failures
// are recorded rather than asserted, and the main thread reports them.
void* parse_copy_and_print(void* arg) {
  auto* job = static_cast<StackJob*>(arg);
  for (const std::string& source : job->sources) {
    ParseResult r = parse_source(source);
    std::vector<Item> copy = r.items;
    if (!r.ok() || copy.empty() || debug_form(copy[0]).empty()) job->failures.push_back(source);
  }
  return nullptr;
}

// The deepest accepted nesting of each construct parses, copies and prints on
// a thread with a modest stack; sanitizer builds need several times the stack
// of a plain build, and this leaves room for them.
TEST(ParserTest, DeepestNestingFitsInAModestStack) {
  const int n = kMaxNestingDepth - 3;  // the item, the binding and the innermost operand
  StackJob job;
  // Each source is the deepest accepted form of one construct, wrapped in a bind item, apart from
  // the module row.
  job.sources = {
      "bind x = " + repeat("(", n) + "1" + repeat(")", n),
      "bind x = " + repeat("{ ", n) + repeat("} ", n),
      "bind x = " + repeat("if a { ", n) + repeat("} ", n),
      "bind x = " + repeat("f(", n) + "1" + repeat(")", n),
      "bind x = " + repeat("a.m(", n) + "1" + repeat(")", n),
      "bind x = " + repeat("a[", n) + "1" + repeat("]", n),
      "bind x = " + repeat("|x| ", n) + "x",
      "bind x = " + repeat("-(", n) + "1" + repeat(")", n),
      "bind x = " + repeat("[", n) + repeat("]", n),
      "bind x = " + repeat("match a { _ => ", n) + "1" + repeat("}", n),
      "bind x = match a { " + repeat("A(", n) + repeat(")", n) + " => 1 }",
      "bind x = " + repeat("while a { ", n) + repeat("} ", n),
      "bind x = " + repeat("a..(", n) + "1" + repeat(")", n),
      repeat("mod m { ", n) + repeat("}", n),
      // Long flat chains, alone, negated, in the deepest nest the chain leaves room for.
      "bind x = 1" + repeat(" + 1", 100000),
      "bind x = a" + repeat(" || a == b - c", 100000),
      "bind x = !(1" + repeat(" * 2", 100000) + ")",
      "bind x = " + repeat("(", n - static_cast<int>(kShortChain)) + "1" + repeat(" - 1", 100000) +
          repeat(")", n - static_cast<int>(kShortChain)),
      // Short chains at every level of a deep nest of left operands: one long chain.
      "bind x = " + repeat("(", 200) + "1" + repeat(" + 1", 100) +
          repeat(")" + repeat(" + 1", 100), 200),
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 2u << 20 is 2 MiB. pthreads are used because std::thread offers no way to set a stack size.
  pthread_attr_setstacksize(&attr, 2u << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, parse_copy_and_print, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Only the first 40 characters of a failing source are printed, since the sources are huge.
  for (const std::string& s : job.failures) ADD_FAILURE() << "failed: " << s.substr(0, 40);
}

// A long chain prints, copies and frees in loops, with its operands in order.
TEST(ParserTest, LongChainsKeepTheirShape) {
  // The 999 added b's and the final - c make a chain of 1000 links. The top node is the last
  // operator, Sub, and it carries the link count.
  ExprParseResult r = parse_expression("a" + repeat(" + b", 999) + " - c");
  ASSERT_TRUE(r.expr.has_value());
  const auto& top = r.expr->as<expr::BinOp>();
  EXPECT_EQ(top.links, 1000u);
  EXPECT_EQ(top.op, InfixOp::Sub);
  // chain_links orders the links from the innermost, whose left operand is a, up to the top node
  // itself.
  const std::vector<const expr::BinOp*> links = chain_links(top);
  ASSERT_EQ(links.size(), 1000u);
  EXPECT_EQ(links.front()->left->as<expr::Ident>().name, "a");
  EXPECT_EQ(links[1]->right->as<expr::Ident>().name, "b");
  EXPECT_EQ(links.back(), &top);
  // The printed form is the left-nested tree: 999 opening BinOp(Add, then a, then the b's closing
  // them one by one.
  std::string expected =
      repeat("BinOp(Add, ", 999) + "Ident(\"a\")" + repeat(", Ident(\"b\"))", 999);
  expected = "BinOp(Sub, " + expected + ", Ident(\"c\"))";
  EXPECT_EQ(debug_form(*r.expr), expected);
  // Copy construction, and copy assignment over an existing chain, must keep both the printed form
  // and the link count.
  Expr copy = *r.expr;
  EXPECT_EQ(debug_form(copy), expected);
  copy = *r.expr;  // assigned over a chain
  EXPECT_EQ(copy.as<expr::BinOp>().links, 1000u);
  EXPECT_EQ(debug_form(copy), expected);
  // `!` over a chain continues it; a unary minus starts a new one.
  EXPECT_EQ(parse_expression("!(a + b)").expr->as<expr::BinOp>().links, 2u);
  // The minus starts over at 0 - (a + b), and its product with c makes a chain of two links.
  EXPECT_EQ(parse_expression("-(a + b) * c").expr->as<expr::BinOp>().links, 2u);
}

// Long flat input is not nesting: loops, not recursion.
TEST(ParserTest, LongFlatInputParses) {
  // Repetition that does not deepen the tree parses at 100000: ownership words, path segments (n +
  // 1 counting the leading a), else-if arms, list elements and top-level items.
  constexpr int n = 100000;
  EXPECT_TRUE(parse_expression(repeat("own ", n) + "x").expr.has_value());
  ExprParseResult path = parse_expression("a" + repeat("::b", n));
  ASSERT_TRUE(path.expr.has_value());
  EXPECT_EQ(path.expr->as<expr::Path>().segments.size(), static_cast<size_t>(n + 1));
  EXPECT_TRUE(parse_expression("if a {}" + repeat(" else if a {}", n)).expr.has_value());
  EXPECT_TRUE(parse_expression("[" + repeat("1, ", n) + "]").expr.has_value());
  ParseResult r = parse_source(repeat("bind x = 1 ", n));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.items.size(), static_cast<size_t>(n));
}

}  // namespace
}  // namespace kest
