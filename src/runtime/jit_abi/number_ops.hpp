// The builtins that compiled code computes straight from number words: each
// takes one to three numbers and gives a number. A call whose arguments are
// all number words needs neither values nor the builtin bridge; any other
// call, and every call while the profiler times builtins, goes through the
// bridge as before.
#pragma once

#include <cstdint>

namespace kest {

enum class NumberOp : std::uint8_t {
  // one number
  Abs,
  Acos,
  Asin,
  Atan,
  Cbrt,
  Ceil,
  Cos,
  Exp,
  Floor,
  Fract,
  Log,
  Log10,
  Log2,
  Round,
  Sign,
  Sin,
  Sqrt,
  Tan,
  Tanh,
  Trunc,
  // two numbers
  Atan2,
  Hypot,
  Max,
  Min,
  Pow,
  // three numbers
  Clamp,
  Lerp,
  Smoothstep,
  Tween,
};

// How many numbers the operation reads.
constexpr int number_op_arity(NumberOp op) {
  if (op >= NumberOp::Clamp) return 3;
  if (op >= NumberOp::Atan2) return 2;
  return 1;
}

// The builtin's result for numbers a, b, c (those past the arity unused).
double apply_number_op(NumberOp op, double a, double b, double c) noexcept;

}  // namespace kest
