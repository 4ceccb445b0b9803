// The two-operand operators and the equality they share with patterns.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "runtime/value.hpp"

namespace kest {

namespace {

// Numbers add; if either side is text, the other is rendered with fmt_display and the two are
// joined, so 1 + "a" gives "1a". Every other pair of kinds is an error that names both operands in
// their debug form.
EvalResult add(Value left, Value right) {
  if (left.is_number() && right.is_number()) return Value::number(left.num() + right.num());
  if (left.is_str() || right.is_str()) {
    std::string tail;
    if (!right.is_str()) right.fmt_display(tail);
    // `back` views either right's own text or `tail`, and both live until the function returns, so
    // the view stays valid.
    std::string_view back = right.is_str() ? std::string_view(right.text()) : tail;
    std::string text;
    if (!left.is_str()) left.fmt_display(text);
    std::string_view front = left.is_str() ? std::string_view(left.text()) : text;
    // The limit is checked on the combined byte count before anything is appended or allocated,
    // and the message carries both sizes.
    if (front.size() + back.size() > kMaxTextBytes)
      return error_result(text_too_long_message(front.size(), back.size()));
    // Left was taken by value, so when unique_text yields its buffer the right part is appended in
    // place instead of copying both parts.
    if (std::string* own = left.unique_text()) {
      own->append(back);  // no other holder sees the change
      return left;
    }
    // When left is not text, `text` already holds its rendering; when it is text, `text` is still
    // empty and receives a copy sized for both parts.
    if (left.is_str()) {
      text.reserve(front.size() + back.size());
      text += front;
    }
    text += back;
    return Value::str(std::move(text));
  }
  return error_result(
      fmt::format("cannot add {} and {}", left.to_debug_string(), right.to_debug_string()));
}

// Sub, Mul, Div, Rem and the four comparisons: the left operand is converted
// first and its failure wins.
EvalResult numeric(InfixOp op, const Value& left, const Value& right) {
  double a = 0, b = 0;
  // The left operand is converted first, so when both fail the left failure is the one returned.
  if (auto failure = to_number(left, a)) return std::move(*failure);
  if (auto failure = to_number(right, b)) return std::move(*failure);
  switch (op) {
    case InfixOp::Sub:
      return Value::number(a - b);
    case InfixOp::Mul:
      return Value::number(a * b);
    case InfixOp::Div:
      // These follow IEEE doubles rather than raising an error: 1 / 0 gives infinity and fmod(1,
      // 0) gives NaN.
      return Value::number(a / b);
    case InfixOp::Rem:
      return Value::number(std::fmod(a, b));
    // Any comparison with a NaN operand yields false.
    case InfixOp::Lt:
      return Value::boolean(a < b);
    case InfixOp::Gt:
      return Value::boolean(a > b);
    case InfixOp::Le:
      return Value::boolean(a <= b);
    case InfixOp::Ge:
      return Value::boolean(a >= b);
    default:
      return Value::boolean(false);
  }
}

// Compares the parts that carry no further values; pushes the pairs of
// contained values that still have to be compared.
bool shallow_equal(const Value& a, const Value& b,
                   std::vector<std::pair<const Value*, const Value*>>& todo) {
  // Kinds must match exactly, so 1 == "1" is false.
  if (a.kind() != b.kind()) return false;
  auto push_all = [&](const ValueList& xs, const ValueList& ys) {
    // Lists of different lengths fail at once, before any of their pairs are pushed.
    if (xs.size() != ys.size()) return false;
    for (std::size_t i = 0; i < xs.size(); ++i) todo.emplace_back(&xs[i], &ys[i]);
    return true;
  };
  switch (a.kind()) {
    case ValueKind::Str:
      return a.text() == b.text();
    case ValueKind::Number:
      return numbers_equal(a.num(), b.num());
    case ValueKind::Bool:
      return a.truth() == b.truth();
    case ValueKind::Unit:
      return true;
    case ValueKind::List:
      return push_all(a.items(), b.items());
    case ValueKind::Ok:
    case ValueKind::Err:
      todo.emplace_back(&a.inner(), &b.inner());
      return true;
    // Functions are never equal, not even a function compared with itself.
    case ValueKind::Fn:
      return false;
    case ValueKind::Struct: {
      const StructObj& x = a.strct();
      const StructObj& y = b.strct();
      // Structs need the same name, the same field count and the same field names in the same
      // order; only the field values are deferred.
      if (x.name != y.name || x.fields.size() != y.fields.size()) return false;
      for (std::size_t i = 0; i < x.fields.size(); ++i) {
        if (x.fields[i].first != y.fields[i].first) return false;
        todo.emplace_back(&x.fields[i].second, &y.fields[i].second);
      }
      return true;
    }
    case ValueKind::Variant: {
      const VariantObj& x = a.var();
      const VariantObj& y = b.var();
      return x.enum_name == y.enum_name && x.variant == y.variant && push_all(x.payload, y.payload);
    }
  }
  return false;
}

}  // namespace

std::string text_too_long_message(std::size_t front, std::size_t back) {
  return fmt::format("text too long: {} + {} bytes is over the limit of {} bytes (1 GiB)", front,
                     back, kMaxTextBytes);
}

// Works through an explicit list of pairs, so deeply nested values compare
// without recursion.
bool values_equal(const Value& a, const Value& b) {
  // Pairs are popped last-in first-out, so the walk is depth-first, and the first mismatch returns
  // at once without comparing the rest.
  std::vector<std::pair<const Value*, const Value*>> todo;
  if (!shallow_equal(a, b, todo)) return false;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (!shallow_equal(*x, *y, todo)) return false;
  }
  return true;
}

EvalResult binary_op(InfixOp op, Value left, Value right) {
  switch (op) {
    case InfixOp::Add:
      // The operands are moved, so add can append to left's text in place when no other holder
      // shares it.
      return add(std::move(left), std::move(right));
    case InfixOp::Eq:
      return Value::boolean(values_equal(left, right));
    case InfixOp::Ne:
      return Value::boolean(!values_equal(left, right));
    case InfixOp::And:
      // Both operands are already evaluated when they arrive, so And and Or only combine their
      // truth values.
      return Value::boolean(left.is_truthy() && right.is_truthy());
    case InfixOp::Or:
      return Value::boolean(left.is_truthy() || right.is_truthy());
    default:
      return numeric(op, left, right);
  }
}

}  // namespace kest
