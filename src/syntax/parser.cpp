// Recursive-descent parser: one token of look-ahead, no backtracking, the
// first error ends parsing. Deep input is refused with "nesting too deep"
// both while descending (native stack) and when a left-nested chain such as
// `f()()...` would build a tree too deep for later passes. A long chain of
// two-operand operations (`a + b + ...`) is not refused: later passes walk
// it in a loop.
#include "syntax/parser.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

namespace kest {

namespace {

constexpr char kTooDeep[] = "nesting too deep";

// Two-operand levels, loosest first; each is a left-associative loop.
enum Level : int { kOrLevel, kAndLevel, kComparisonLevel, kAdditiveLevel, kMultiplicativeLevel };

struct InfixRow {
  TokenKind token;
  InfixOp op;
  int level;
};

constexpr InfixRow kInfixTable[] = {
    {TokenKind::Or, InfixOp::Or, kOrLevel},
    {TokenKind::And, InfixOp::And, kAndLevel},
    {TokenKind::EqEq, InfixOp::Eq, kComparisonLevel},
    {TokenKind::Ne, InfixOp::Ne, kComparisonLevel},
    {TokenKind::Lt, InfixOp::Lt, kComparisonLevel},
    {TokenKind::Gt, InfixOp::Gt, kComparisonLevel},
    {TokenKind::Le, InfixOp::Le, kComparisonLevel},
    {TokenKind::Ge, InfixOp::Ge, kComparisonLevel},
    {TokenKind::Plus, InfixOp::Add, kAdditiveLevel},
    {TokenKind::Minus, InfixOp::Sub, kAdditiveLevel},
    {TokenKind::Star, InfixOp::Mul, kMultiplicativeLevel},
    {TokenKind::Slash, InfixOp::Div, kMultiplicativeLevel},
    {TokenKind::Percent, InfixOp::Rem, kMultiplicativeLevel},
};

const InfixRow* infix_row(TokenKind k) {
  for (const InfixRow& row : kInfixTable) {
    if (row.token == k) return &row;
  }
  return nullptr;
}

// A number literal's text (digits, optionally a point and digits) as a double;
// too many digits overflow to infinity, 0 when the text is not a number.
double read_number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range && ptr == end) {
    bool large = text.find_first_not_of('0') < text.find('.');
    return large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return ec == std::errc() && ptr == end ? value : 0.0;
}

// Tokens before which a type annotation ends at angle depth 0. Besides the
// separators of parameter lists and signatures, a closing brace and the start
// of another item end it, so a typed last field or a `type` item followed by
// more items is not swallowed.
bool ends_type_text(TokenKind k) {
  switch (k) {
    case TokenKind::Where:
    case TokenKind::Arrow:
    case TokenKind::RParen:
    case TokenKind::LBrace:
    case TokenKind::RBrace:
    case TokenKind::Comma:
    case TokenKind::Semicolon:
    case TokenKind::Bind:
    case TokenKind::Fn:
    case TokenKind::Mod:
    case TokenKind::Type:
    case TokenKind::Use:
    case TokenKind::Form:
    case TokenKind::Choose:
    case TokenKind::Async:
      return true;
    default:
      return false;
  }
}

// Nodes are built in these out-of-line helpers so that their temporaries do
// not sit in the frames of the recursive functions: the native stack used per
// nesting level stays small, also under sanitizers.
template <class Node, class... Parts>
[[gnu::noinline]] void build(std::optional<Expr>& out, Parts&&... parts) {
  out.emplace(Expr{Expr::Node{Node{std::forward<Parts>(parts)...}}});
}

template <class Node, class... Parts>
[[gnu::noinline]] void push_stmt(Block& block, Parts&&... parts) {
  block.push_back(Stmt{Stmt::Node{Node{std::forward<Parts>(parts)...}}});
}

template <class Node, class... Parts>
[[gnu::noinline]] void build_pattern(std::optional<Pattern>& out, Parts&&... parts) {
  out.emplace(Pattern{Pattern::Node{Node{std::forward<Parts>(parts)...}}});
}

template <class Node, class... Parts>
[[gnu::noinline]] void build_item(std::optional<Item>& out, Parts&&... parts) {
  out.emplace(Item{Item::Node{Node{std::forward<Parts>(parts)...}}});
}

// The links of an operation whose left operand is `left` (see expr::BinOp).
std::uint32_t links_over(const Expr& left) {
  const auto* b = left.get_if<expr::BinOp>();
  return b != nullptr ? b->links + 1 : 1;
}

// The prefix operators on their operand: `wait e`, `-e`, `!e`, `&e`.
[[gnu::noinline]] void apply_prefix(TokenKind op, std::optional<Expr>& e) {
  switch (op) {
    case TokenKind::Wait:
      build<expr::Await>(e, std::move(*e));
      break;
    case TokenKind::Minus:  // negation is subtraction from zero
      build<expr::BinOp>(e, InfixOp::Sub, make_expr(expr::Number{0}), std::move(*e));
      break;
    case TokenKind::Not: {  // written as comparison with false, evaluated as "not truthy"
      const std::uint32_t links = links_over(*e);
      build<expr::BinOp>(e, InfixOp::Eq, std::move(*e), make_expr(expr::Bool{false}));
      e->as<expr::BinOp>().is_not = true;
      e->as<expr::BinOp>().links = links;
      break;
    }
    default:
      build<expr::Ref>(e, std::move(*e));
      break;
  }
}

[[gnu::noinline]] void build_closure(std::optional<Expr>& out, std::vector<std::string>& params,
                                     Expr& body) {
  expr::Closure closure;
  closure.params = std::move(params);
  closure.body = std::move(body);
  out.emplace(make_expr(std::move(closure)));
}

bool is_prefix_operator(TokenKind k) {
  return k == TokenKind::Wait || k == TokenKind::Minus || k == TokenKind::Not ||
         k == TokenKind::Ampersand;
}

bool is_ownership_word(TokenKind k) {
  return k == TokenKind::Own || k == TokenKind::Lend || k == TokenKind::Share ||
         k == TokenKind::Move || k == TokenKind::Copy;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  const std::string& error() const { return error_; }
  bool at_end() const { return at(TokenKind::Eof); }
  const Token& current() const { return pos_ < tokens_.size() ? tokens_[pos_] : eof_; }

  std::optional<Item> parse_item();
  std::optional<Expr> parse_expr() { return parse_binary(kOrLevel); }

 private:
  // Counts one level of descent for as long as it lives; a level beyond the
  // limit records the error.
  class Nest {
   public:
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxNestingDepth) p_.fail(kTooDeep);
    }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    bool ok() const { return p_.depth_ <= kMaxNestingDepth; }

   private:
    Parser& p_;
  };

  TokenKind kind() const { return current().kind; }
  bool at(TokenKind k) const { return kind() == k; }
  void advance() {
    if (pos_ < tokens_.size()) ++pos_;
  }
  // Record the first error; always return false.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  [[gnu::noinline]] bool fail_at_current(const char* prefix) {
    return fail(prefix + debug_form(current()));
  }
  // Sets the height of the expression just built; refuses trees that high.
  bool set_height(int h) {
    height_ = h;
    return h <= kMaxNestingDepth || fail(kTooDeep);
  }

  // Functions marked noinline keep their locals out of the frames of the
  // functions that recurse, which stay small.
  [[gnu::noinline]] bool expect(TokenKind expected);
  [[gnu::noinline]] std::optional<std::string> expect_identifier();
  [[gnu::noinline]] void skip_generics();
  [[gnu::noinline]] std::string type_text();
  template <class Entry>
  std::optional<std::string> braced_body(bool generics, Entry entry);

  [[gnu::noinline]] std::optional<Item> parse_bind_item();
  [[gnu::noinline]] std::optional<Item> parse_fn(bool is_async);
  [[gnu::noinline]] std::optional<Item> parse_mod();
  [[gnu::noinline]] std::optional<Item> parse_type();
  [[gnu::noinline]] std::optional<Item> parse_use();
  [[gnu::noinline]] std::optional<Item> parse_form();
  [[gnu::noinline]] std::optional<Item> parse_choose();

  std::optional<Block> parse_block();
  [[gnu::noinline]] bool parse_statement(Block& block);

  std::optional<Expr> parse_binary(int min_level);
  std::optional<Expr> parse_comparison() { return parse_binary(kComparisonLevel); }
  std::optional<Expr> parse_unary();
  std::optional<Expr> parse_postfix();
  [[gnu::noinline]] bool postfix_method(std::optional<Expr>& e, int& height);
  [[gnu::noinline]] bool postfix_range(std::optional<Expr>& e, int& height);
  [[gnu::noinline]] bool postfix_path(std::optional<Expr>& e, int& height);
  [[gnu::noinline]] bool postfix_call(std::optional<Expr>& e, int& height);
  [[gnu::noinline]] bool postfix_index(std::optional<Expr>& e, int& height);
  bool parse_call_args(std::vector<Expr>& args, int& height);

  std::optional<Expr> parse_primary();
  [[gnu::noinline]] std::optional<Expr> parse_leaf();
  [[gnu::noinline]] std::optional<Expr> parse_do_body();
  [[gnu::noinline]] std::optional<Expr> parse_if();
  [[gnu::noinline]] bool parse_else_branch(expr::If& node, int& height);
  [[gnu::noinline]] std::optional<Expr> parse_while();
  [[gnu::noinline]] std::optional<Expr> parse_for();
  [[gnu::noinline]] std::optional<Expr> parse_match();
  [[gnu::noinline]] bool parse_match_arm(std::vector<MatchArm>& arms, int& height);
  [[gnu::noinline]] std::optional<Expr> parse_return();
  [[gnu::noinline]] std::optional<Expr> parse_asm();
  [[gnu::noinline]] std::optional<Expr> parse_closure();
  [[gnu::noinline]] bool parse_closure_params(std::vector<std::string>& params);
  [[gnu::noinline]] std::optional<Expr> parse_group();
  [[gnu::noinline]] std::optional<Expr> parse_array();

  std::optional<Pattern> parse_pattern();
  [[gnu::noinline]] std::optional<Pattern> parse_constructor_pattern();
  [[gnu::noinline]] std::optional<Pattern> parse_literal_pattern();
  [[gnu::noinline]] std::optional<Pattern> parse_named_pattern();

  std::vector<Token> tokens_;
  Token eof_;
  size_t pos_ = 0;
  int depth_ = 0;
  int height_ = 0;  // height of the expression or block parsed last
  std::string error_;
};

// ---- auxiliary operations ----

bool Parser::expect(TokenKind expected) {
  if (at(expected)) {
    advance();
    return true;
  }
  fail("expected " + debug_form(Token::simple(expected)) + ", got " + debug_form(current()));
  advance();
  return false;
}

// A name; a keyword of any language stands for its English word.
std::optional<std::string> Parser::expect_identifier() {
  const Token& t = current();
  std::optional<std::string> name;
  if (t.kind == TokenKind::Ident) {
    name = t.text;
  } else if (is_keyword(t.kind)) {
    name = std::string(keyword_english_name(t.kind));
  } else {
    fail_at_current("expected identifier, got ");
  }
  advance();
  return name;
}

// Generic parameter lists are read and forgotten.
void Parser::skip_generics() {
  if (!at(TokenKind::Lt)) return;
  int count = 0;
  while (!at_end()) {
    TokenKind k = kind();
    advance();
    if (k == TokenKind::Lt) ++count;
    if (k == TokenKind::Gt && --count == 0) return;
  }
}

// A type annotation as text, e.g. `Ident("List")<Ident("Number")>`.
std::string Parser::type_text() {
  std::string text;
  int depth = 0;
  while (!at_end() && !(depth == 0 && ends_type_text(kind()))) {
    if (at(TokenKind::Lt)) {
      text += '<';
      ++depth;
    } else if (at(TokenKind::Gt) && depth > 0) {
      text += '>';
      --depth;
    } else {
      text += debug_form(current());
    }
    advance();
  }
  return text;
}

// `NAME <GENERICS> { ENTRIES }`, generics only when `generics` is set: the
// name, then `entry` until the closing brace (or the end), then the brace.
// Each entry reads itself and its separator; it returns false on an error.
// The result is the name, or nothing after the first error.
template <class Entry>
std::optional<std::string> Parser::braced_body(bool generics, Entry entry) {
  std::optional<std::string> name = expect_identifier();
  if (!name) return name;
  if (generics) skip_generics();
  if (!expect(TokenKind::LBrace)) return std::nullopt;
  while (!at(TokenKind::RBrace) && !at_end()) {
    if (!entry()) return std::nullopt;
  }
  if (!expect(TokenKind::RBrace)) return std::nullopt;
  return name;
}

// ---- items ----

std::optional<Item> Parser::parse_item() {
  Nest nest(*this);
  if (!nest.ok()) return std::nullopt;
  bool is_async = false;
  if (at(TokenKind::Async)) {  // kept only by functions
    advance();
    is_async = true;
  }
  switch (kind()) {
    case TokenKind::Bind:
      return parse_bind_item();
    case TokenKind::Fn:
      return parse_fn(is_async);
    case TokenKind::Mod:
      return parse_mod();
    case TokenKind::Type:
      return parse_type();
    case TokenKind::Use:
      return parse_use();
    case TokenKind::Form:
      return parse_form();
    case TokenKind::Choose:
      return parse_choose();
    default:
      fail_at_current("unexpected token at top level: ");
      return std::nullopt;
  }
}

std::optional<Item> Parser::parse_bind_item() {
  advance();
  std::optional<Item> out;
  auto name = expect_identifier();
  if (!name || !expect(TokenKind::Eq)) return out;
  auto value = parse_expr();
  if (value) build_item<item::Bind>(out, std::move(*name), std::move(*value));
  return out;
}

std::optional<Item> Parser::parse_fn(bool is_async) {
  advance();
  std::optional<Item> out;
  auto name = expect_identifier();
  if (!name) return out;
  skip_generics();
  if (!expect(TokenKind::LParen)) return out;
  std::vector<std::string> params;
  while (!at(TokenKind::RParen) && !at_end()) {
    while (at(TokenKind::Own) || at(TokenKind::Lend) || at(TokenKind::Ampersand)) advance();
    auto param = expect_identifier();
    if (!param) return out;
    params.push_back(std::move(*param));
    if (at(TokenKind::Colon)) {
      advance();
      type_text();
    }
    if (at(TokenKind::Comma)) advance();
  }
  if (!expect(TokenKind::RParen)) return out;
  if (at(TokenKind::Arrow)) {
    advance();
    type_text();
  }
  if (at(TokenKind::Where)) {
    while (!at(TokenKind::LBrace) && !at_end()) advance();
  }
  auto body = parse_block();
  if (body)
    build_item<item::Fn>(out, std::move(*name), std::move(params), std::move(*body), is_async);
  return out;
}

// A module takes no generics.
std::optional<Item> Parser::parse_mod() {
  advance();
  std::optional<Item> out;
  std::vector<Item> items;
  auto name = braced_body(false, [&] {
    auto item = parse_item();
    if (item) items.push_back(std::move(*item));
    return item.has_value();
  });
  if (name) build_item<item::Mod>(out, std::move(*name), std::move(items));
  return out;
}

std::optional<Item> Parser::parse_type() {
  advance();
  std::optional<Item> out;
  auto name = expect_identifier();
  if (!name) return out;
  skip_generics();
  if (expect(TokenKind::As)) build_item<item::Type>(out, std::move(*name), type_text());
  return out;
}

std::optional<Item> Parser::parse_use() {
  advance();
  std::optional<Item> out;
  if (!at(TokenKind::String)) {
    fail_at_current("use: expected string path, got ");
    advance();
    return out;
  }
  std::string path = current().text;
  advance();
  std::optional<std::string> alias;
  if (at(TokenKind::As)) {
    advance();
    alias = expect_identifier();
    if (!alias) return out;
  }
  build_item<item::Use>(out, std::move(path), std::move(alias));
  return out;
}

std::optional<Item> Parser::parse_form() {
  advance();
  std::optional<Item> out;
  std::vector<std::string> fields;
  auto name = braced_body(true, [&] {
    auto field = expect_identifier();
    if (!field) return false;
    fields.push_back(std::move(*field));
    if (at(TokenKind::Colon)) {
      advance();
      type_text();
    }
    if (at(TokenKind::Comma) || at(TokenKind::Semicolon)) advance();
    return true;
  });
  if (name) build_item<item::Form>(out, std::move(*name), std::move(fields));
  return out;
}

std::optional<Item> Parser::parse_choose() {
  advance();
  std::optional<Item> out;
  std::vector<item::VariantDecl> variants;
  auto name = braced_body(true, [&] {
    auto variant = expect_identifier();
    if (!variant) return false;
    std::uint64_t payload_count = 0;
    if (at(TokenKind::LParen)) {
      advance();
      while (!at(TokenKind::RParen) && !at_end()) {
        if (!expect_identifier()) return false;  // payload names are not kept
        if (at(TokenKind::Colon)) {
          advance();
          type_text();
        }
        if (at(TokenKind::Comma)) advance();
        ++payload_count;
      }
      if (!expect(TokenKind::RParen)) return false;
    }
    variants.push_back(item::VariantDecl{std::move(*variant), payload_count});
    if (at(TokenKind::Comma) || at(TokenKind::Semicolon)) advance();
    return true;
  });
  if (name) build_item<item::Choose>(out, std::move(*name), std::move(variants));
  return out;
}

// ---- statements ----

// A braced block: the statements up to the closing brace (or the end), which
// need no separator; a `;` after a statement is skipped.
std::optional<Block> Parser::parse_block() {
  std::optional<Block> block;
  if (!expect(TokenKind::LBrace)) return block;
  block.emplace();
  int height = 0;
  while (!at(TokenKind::RBrace) && !at_end()) {
    if (!parse_statement(*block)) {
      block.reset();
      return block;
    }
    height = std::max(height, height_);
    if (at(TokenKind::Semicolon)) advance();
  }
  if (!expect(TokenKind::RBrace)) block.reset();
  height_ = height;
  return block;
}

// Appends one statement to `block`.
bool Parser::parse_statement(Block& block) {
  TokenKind k = kind();
  std::optional<std::string> name;
  if (k == TokenKind::Bind) {
    advance();
    name = expect_identifier();
    if (!name || !expect(TokenKind::Eq)) return false;
  } else if (k == TokenKind::Return) {
    advance();
    if (at(TokenKind::RBrace) || at(TokenKind::Semicolon)) {
      push_stmt<stmt::Return>(block, expr::Unit{});
      height_ = 1;
      return true;
    }
  }
  std::optional<Expr> value = parse_expr();
  if (!value) return false;
  if (k == TokenKind::Bind) {
    push_stmt<stmt::Bind>(block, std::move(*name), std::move(*value));
  } else if (k == TokenKind::Return) {
    push_stmt<stmt::Return>(block, std::move(*value));
  } else {
    push_stmt<stmt::ExprStmt>(block, std::move(*value));
  }
  return true;
}

// ---- expressions ----

// Precedence climbing over the two-operand levels; it reads the same trees
// as one left-associative loop per level, with fewer frames per nesting.
std::optional<Expr> Parser::parse_binary(int min_level) {
  std::optional<Expr> left = parse_unary();
  if (!left) return left;
  int height = height_;
  for (const InfixRow* row = infix_row(kind()); row && row->level >= min_level;
       row = infix_row(kind())) {
    advance();
    std::optional<Expr> right = parse_binary(row->level + 1);
    // The right operand is nested in the operation; the left one is only
    // while the chain is short (a long chain is a list, see kShortChain).
    const std::uint32_t links = links_over(*left);
    height = std::max(links <= kShortChain ? height + 1 : height, height_ + 1);
    if (!right || !set_height(height)) {
      left.reset();
      return left;
    }
    build<expr::BinOp>(left, row->op, std::move(*left), std::move(*right));
    left->as<expr::BinOp>().links = links;
  }
  height_ = height;
  return left;
}

std::optional<Expr> Parser::parse_unary() {
  while (is_ownership_word(kind())) advance();  // accepted and ignored
  TokenKind op = kind();
  if (!is_prefix_operator(op)) return parse_postfix();
  advance();
  std::optional<Expr> operand = parse_postfix();
  if (operand && set_height(height_ + 1)) {
    apply_prefix(op, operand);
  } else {
    operand.reset();
  }
  return operand;
}

std::optional<Expr> Parser::parse_postfix() {
  Nest nest(*this);
  std::optional<Expr> e;
  if (!nest.ok()) return e;
  e = parse_primary();
  if (!e) return e;
  int height = height_;
  for (;;) {
    bool ok = false;
    switch (kind()) {
      case TokenKind::Dot:
        ok = postfix_method(e, height);
        break;
      case TokenKind::DotDot:
        ok = postfix_range(e, height);
        break;
      case TokenKind::ColonColon:
        ok = postfix_path(e, height);
        break;
      case TokenKind::LParen:
        ok = postfix_call(e, height);
        break;
      case TokenKind::LBracket:
        ok = postfix_index(e, height);
        break;
      default:
        height_ = height;
        return e;
    }
    if (!ok || !set_height(++height)) {
      e.reset();
      return e;
    }
  }
}

// `.name` or `.name(args)`; a field access is a method call without arguments.
bool Parser::postfix_method(std::optional<Expr>& e, int& height) {
  advance();
  auto method = expect_identifier();
  if (!method) return false;
  std::vector<Expr> args;
  if (at(TokenKind::LParen)) {
    advance();
    if (!parse_call_args(args, height) || !expect(TokenKind::RParen)) return false;
  }
  build<expr::MethodCall>(e, std::move(*e), std::move(*method), std::move(args));
  return true;
}

// `..end` takes a primary expression only: `0..n+1` is `(0..n) + 1`.
bool Parser::postfix_range(std::optional<Expr>& e, int& height) {
  advance();
  std::optional<Expr> end = parse_primary();
  if (!end) return false;
  height = std::max(height, height_);
  build<expr::Range>(e, std::move(*e), std::move(*end));
  return true;
}

// `::name`: extends a path; any other expression starts one with its debug form.
bool Parser::postfix_path(std::optional<Expr>& e, int& height) {
  advance();
  auto segment = expect_identifier();
  if (!segment) return false;
  if (auto* path = e->get_if<expr::Path>()) {
    path->segments.push_back(std::move(*segment));
  } else {
    auto* ident = e->get_if<expr::Ident>();
    std::string first = ident ? std::move(ident->name) : debug_form(*e);
    build<expr::Path>(e, std::vector<std::string>{std::move(first), std::move(*segment)});
  }
  height = 0;  // a path is a leaf
  return true;
}

bool Parser::postfix_call(std::optional<Expr>& e, int& height) {
  advance();
  std::vector<Expr> args;
  if (!parse_call_args(args, height) || !expect(TokenKind::RParen)) return false;
  build<expr::Call>(e, std::move(*e), std::move(args));
  return true;
}

bool Parser::postfix_index(std::optional<Expr>& e, int& height) {
  advance();
  std::optional<Expr> index = parse_expr();
  if (!index || !expect(TokenKind::RBracket)) return false;
  height = std::max(height, height_);
  build<expr::Index>(e, std::move(*e), std::move(*index));
  return true;
}

// Arguments up to, not including, the closing parenthesis; commas are
// optional. Raises `height` to the highest argument.
bool Parser::parse_call_args(std::vector<Expr>& args, int& height) {
  while (!at(TokenKind::RParen) && !at_end()) {
    std::optional<Expr> arg = parse_expr();
    if (!arg) return false;
    height = std::max(height, height_);
    args.push_back(std::move(*arg));
    if (at(TokenKind::Comma)) advance();
  }
  return true;
}

std::optional<Expr> Parser::parse_primary() {
  switch (kind()) {
    case TokenKind::Do:
      advance();
      return parse_do_body();
    case TokenKind::LBrace:  // a bare block is a `do` block
      return parse_do_body();
    case TokenKind::If:
      return parse_if();
    case TokenKind::While:
      return parse_while();
    case TokenKind::For:
      return parse_for();
    case TokenKind::Match:
      return parse_match();
    case TokenKind::Return:
      return parse_return();
    case TokenKind::Async:  // the word is ignored
      advance();
      return parse_expr();
    case TokenKind::Asm:
      return parse_asm();
    case TokenKind::Or:
      return parse_closure();
    case TokenKind::LParen:
      return parse_group();
    case TokenKind::LBracket:
      return parse_array();
    default:
      return parse_leaf();
  }
}

// Literals and names; any other keyword reads as the name of its English word.
std::optional<Expr> Parser::parse_leaf() {
  const Token& t = current();
  std::optional<Expr> e;
  if (t.kind == TokenKind::Ident) {
    e = make_expr(expr::Ident{t.text});
  } else if (t.kind == TokenKind::Number) {
    e = make_expr(expr::Number{read_number(t.text)});
  } else if (t.kind == TokenKind::String) {
    e = make_expr(expr::Str{t.text});
  } else if (t.kind == TokenKind::Bool) {
    e = make_expr(expr::Bool{t.truth});
  } else if (is_keyword(t.kind)) {
    e = make_expr(expr::Ident{std::string(keyword_english_name(t.kind))});
  } else {
    fail_at_current("unexpected token in expression: ");
    return e;
  }
  advance();
  height_ = 1;
  return e;
}

// The braced block after `do`, or a bare block.
std::optional<Expr> Parser::parse_do_body() {
  std::optional<Expr> e;
  std::optional<Block> body = parse_block();
  if (body && set_height(height_ + 1)) build<expr::Do>(e, std::move(*body));
  return e;
}

// The conditions of `if` and `else if` cannot hold `&&` or `||` unless they
// are in parentheses.
std::optional<Expr> Parser::parse_if() {
  advance();
  std::optional<Expr> e;
  std::optional<Expr> cond = parse_comparison();
  if (!cond) return e;
  int height = height_;
  std::optional<Block> then = parse_block();
  if (!then) return e;
  height = std::max(height, height_);
  build<expr::If>(e, std::move(*cond), std::move(*then), std::vector<expr::ElseIf>{}, std::nullopt);
  while (at(TokenKind::Else)) {
    advance();
    bool final_else = !at(TokenKind::If);
    if (!parse_else_branch(e->as<expr::If>(), height)) {
      e.reset();
      return e;
    }
    if (final_else) break;
  }
  if (!set_height(height + 1)) e.reset();
  return e;
}

// After `else`: `if COND { ... }` appended to the else-ifs, or the final block.
bool Parser::parse_else_branch(expr::If& node, int& height) {
  if (!at(TokenKind::If)) {
    node.else_body = parse_block();
    height = std::max(height, height_);
    return node.else_body.has_value();
  }
  advance();
  std::optional<Expr> cond = parse_comparison();
  if (!cond) return false;
  height = std::max(height, height_);
  std::optional<Block> body = parse_block();
  if (!body) return false;
  height = std::max(height, height_);
  node.elseifs.push_back(expr::ElseIf{std::move(*cond), std::move(*body)});
  return true;
}

std::optional<Expr> Parser::parse_while() {
  advance();
  std::optional<Expr> e;
  std::optional<Expr> cond = parse_expr();
  if (!cond) return e;
  int height = height_;
  std::optional<Block> body = parse_block();
  if (body && set_height(std::max(height, height_) + 1)) {
    build<expr::While>(e, std::move(*cond), std::move(*body));
  }
  return e;
}

std::optional<Expr> Parser::parse_for() {
  advance();
  std::optional<Expr> e;
  auto var = expect_identifier();
  if (!var || !expect(TokenKind::In)) return e;
  std::optional<Expr> iter = parse_postfix();
  if (!iter) return e;
  int height = height_;
  std::optional<Block> body = parse_block();
  if (body && set_height(std::max(height, height_) + 1)) {
    build<expr::For>(e, std::move(*var), std::move(*iter), std::move(*body));
  }
  return e;
}

std::optional<Expr> Parser::parse_match() {
  advance();
  std::optional<Expr> e;
  std::optional<Expr> scrutinee = parse_postfix();
  if (!scrutinee || !expect(TokenKind::LBrace)) return e;
  int height = height_;
  std::vector<MatchArm> arms;
  while (!at(TokenKind::RBrace) && !at_end()) {
    if (!parse_match_arm(arms, height)) return e;
  }
  if (expect(TokenKind::RBrace) && set_height(height + 1)) {
    build<expr::Match>(e, std::move(*scrutinee), std::move(arms));
  }
  return e;
}

// `PATTERN => EXPR` and an optional comma.
bool Parser::parse_match_arm(std::vector<MatchArm>& arms, int& height) {
  std::optional<Pattern> pattern = parse_pattern();
  if (!pattern || !expect(TokenKind::FatArrow)) return false;
  std::optional<Expr> body = parse_expr();
  if (!body) return false;
  height = std::max(height, height_);
  arms.push_back(MatchArm{std::move(*pattern), std::move(*body)});
  if (at(TokenKind::Comma)) advance();
  return true;
}

// `return` in expression position: a block holding one return statement.
std::optional<Expr> Parser::parse_return() {
  advance();
  std::optional<Expr> e;
  std::optional<Expr> value;
  if (at(TokenKind::RBrace) || at(TokenKind::Semicolon) || at_end()) {
    value = make_expr(expr::Unit{});
    height_ = 1;
  } else {
    value = parse_expr();
    if (!value) return e;
  }
  if (!set_height(height_ + 1)) return e;
  Block body;
  push_stmt<stmt::Return>(body, std::move(*value));
  build<expr::Do>(e, std::move(body));
  return e;
}

// `asm!("text")`; the `!` may be left out.
std::optional<Expr> Parser::parse_asm() {
  advance();
  std::optional<Expr> e;
  if (at(TokenKind::Not)) advance();
  if (!expect(TokenKind::LParen)) return e;
  if (!at(TokenKind::String)) {
    fail_at_current("asm!() expects a string literal, got ");
    return e;
  }
  std::string text = current().text;
  advance();
  if (!expect(TokenKind::RParen)) return e;
  height_ = 1;
  build<expr::Asm>(e, std::move(text));
  return e;
}

// `|a, b| body`; "| |" has no parameters, while "||" opens the list.
std::optional<Expr> Parser::parse_closure() {
  advance();
  std::optional<Expr> e;
  std::vector<std::string> params;
  if (!parse_closure_params(params)) return e;
  std::optional<Expr> body = parse_expr();
  if (body && set_height(height_ + 1)) build_closure(e, params, *body);
  return e;
}

// The names up to and including the closing bar, commas optional.
bool Parser::parse_closure_params(std::vector<std::string>& params) {
  if (!at(TokenKind::Or)) {
    while (!at(TokenKind::Or) && !at_end()) {
      auto param = expect_identifier();
      if (!param) return false;
      params.push_back(std::move(*param));
      if (at(TokenKind::Comma)) advance();
    }
  }
  advance();  // the closing bar
  return true;
}

// Parentheses only group; `()` is the unit value.
std::optional<Expr> Parser::parse_group() {
  advance();
  std::optional<Expr> e;
  if (at(TokenKind::RParen)) {
    advance();
    height_ = 1;
    e = make_expr(expr::Unit{});
    return e;
  }
  e = parse_expr();
  if (e && !expect(TokenKind::RParen)) e.reset();
  return e;
}

std::optional<Expr> Parser::parse_array() {
  advance();
  std::optional<Expr> e;
  std::vector<Expr> elements;
  int height = 0;
  while (!at(TokenKind::RBracket) && !at_end()) {
    std::optional<Expr> element = parse_expr();
    if (!element) return e;
    height = std::max(height, height_);
    elements.push_back(std::move(*element));
    if (at(TokenKind::Comma)) advance();
  }
  if (expect(TokenKind::RBracket) && set_height(height + 1)) {
    build<expr::Array>(e, std::move(elements));
  }
  return e;
}

// ---- patterns ----

std::optional<Pattern> Parser::parse_pattern() {
  Nest nest(*this);
  if (!nest.ok()) return std::nullopt;
  switch (kind()) {
    case TokenKind::Ok:
    case TokenKind::Bad:
      return parse_constructor_pattern();
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::Bool:
      return parse_literal_pattern();
    default:
      return parse_named_pattern();
  }
}

// `ok`, `bad`, `ok(p)`, `bad(p)`, in any language.
std::optional<Pattern> Parser::parse_constructor_pattern() {
  std::string name = at(TokenKind::Ok) ? "ok" : "bad";
  advance();
  std::optional<Pattern> out;
  if (!at(TokenKind::LParen)) {
    build_pattern<pat::Constructor>(out, std::move(name), std::nullopt);
    return out;
  }
  advance();
  std::optional<Pattern> inner = parse_pattern();
  if (inner && expect(TokenKind::RParen)) {
    build_pattern<pat::Constructor>(out, std::move(name), Box<Pattern>(std::move(*inner)));
  }
  return out;
}

std::optional<Pattern> Parser::parse_literal_pattern() {
  const Token& t = current();
  std::optional<Pattern> out;
  if (t.kind == TokenKind::Number) {
    build_pattern<pat::Number>(out, read_number(t.text));
  } else if (t.kind == TokenKind::String) {
    build_pattern<pat::Str>(out, t.text);
  } else {
    build_pattern<pat::Bool>(out, t.truth);
  }
  advance();
  return out;
}

// `_`, a name that binds, or a variant with sub-patterns `Name(p, ...)`.
std::optional<Pattern> Parser::parse_named_pattern() {
  std::optional<Pattern> out;
  if (at(TokenKind::Ident) && current().text == "_") {
    advance();
    build_pattern<pat::Wildcard>(out);
    return out;
  }
  auto name = expect_identifier();
  if (!name) return out;
  if (!at(TokenKind::LParen)) {
    if (*name == "_") {
      build_pattern<pat::Wildcard>(out);
    } else {
      build_pattern<pat::Ident>(out, std::move(*name));
    }
    return out;
  }
  advance();
  std::vector<Pattern> parts;
  while (!at(TokenKind::RParen) && !at_end()) {
    std::optional<Pattern> part = parse_pattern();
    if (!part) return out;
    parts.push_back(std::move(*part));
    if (at(TokenKind::Comma)) advance();
  }
  if (expect(TokenKind::RParen)) {
    build_pattern<pat::Variant>(out, std::move(*name), std::move(parts));
  }
  return out;
}

}  // namespace

ParseResult parse_source(std::string_view source) {
  Parser parser(tokenize(source));
  ParseResult result;
  while (!parser.at_end()) {
    auto item = parser.parse_item();
    if (!item) {
      result.items.clear();  // items parsed so far are dropped
      result.error = parser.error();
      return result;
    }
    result.items.push_back(std::move(*item));
  }
  return result;
}

ExprParseResult parse_expression(std::string_view source) {
  Parser parser(tokenize(source));
  ExprParseResult result;
  auto e = parser.parse_expr();
  if (!e) {
    result.error = parser.error();
  } else if (!parser.at_end()) {
    result.error = "expected Eof, got " + debug_form(parser.current());
  } else {
    result.expr = std::move(e);
  }
  return result;
}

}  // namespace kest
