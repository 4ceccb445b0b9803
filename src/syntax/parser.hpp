// Recursive-descent parser over the token list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/token.hpp"

namespace kest {

// The items of a whole text, or the first error text.
struct ParseResult {
  std::vector<Item> items;
  std::optional<std::string> error;
  bool ok() const { return !error.has_value(); }
};

ParseResult parse_source(std::string_view source);

// Parses a single expression from the whole text (tests and tools).
struct ExprParseResult {
  std::optional<Expr> expr;
  std::string error;
};
ExprParseResult parse_expression(std::string_view source);

// Deepest nesting of blocks, parentheses and expressions the parser accepts;
// deeper input fails with "nesting too deep" instead of exhausting the stack.
inline constexpr int kMaxNestingDepth = 256;

}  // namespace kest
