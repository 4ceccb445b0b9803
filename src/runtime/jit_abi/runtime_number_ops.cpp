// The number builtins of compiled code: the same formulas as the builtin
// library's, on the doubles of number words.
#include <cmath>

#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/number_ops.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"
#include "runtime/profiler.hpp"

namespace kest {
namespace {

double clamp_to(double x, double lo, double hi) {
  if (!(lo <= hi)) return x;
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// Unit, the word that no number builtin gives, asks the caller for the bridge.
constexpr Word kDeclined = JitValue::kUnitBits;

// Only while the profiler is off: it counts and times each builtin call. The
// first look at it on a thread also prints its ON line, as the bridge would.
bool computable(std::initializer_list<Word> words) {
  for (Word w : words) {
    if (!JitValue(w).is_number()) return false;
  }
  return !Profiler::timing();
}

double num(Word w) { return JitValue(w).as_double(); }

}  // namespace

double apply_number_op(NumberOp op, double a, double b, double c) noexcept {
  switch (op) {
    case NumberOp::Abs:
      return std::fabs(a);
    case NumberOp::Acos:
      return std::acos(a);
    case NumberOp::Asin:
      return std::asin(a);
    case NumberOp::Atan:
      return std::atan(a);
    case NumberOp::Cbrt:
      return std::cbrt(a);
    case NumberOp::Ceil:
      return std::ceil(a);
    case NumberOp::Cos:
      return std::cos(a);
    case NumberOp::Exp:
      return std::exp(a);
    case NumberOp::Floor:
      return std::floor(a);
    case NumberOp::Fract:
      return a - std::trunc(a);
    case NumberOp::Log:
      return std::log(a);
    case NumberOp::Log10:
      return std::log10(a);
    case NumberOp::Log2:
      return std::log2(a);
    case NumberOp::Round:
      return std::round(a);
    case NumberOp::Sign:
      return std::isnan(a) ? a : std::copysign(1.0, a);
    case NumberOp::Sin:
      return std::sin(a);
    case NumberOp::Sqrt:
      return std::sqrt(a);
    case NumberOp::Tan:
      return std::tan(a);
    case NumberOp::Tanh:
      return std::tanh(a);
    case NumberOp::Trunc:
      return std::trunc(a);
    case NumberOp::Atan2:
      return std::atan2(a, b);
    case NumberOp::Hypot:
      return std::hypot(a, b);
    case NumberOp::Max:
      return std::fmax(a, b);
    case NumberOp::Min:
      return std::fmin(a, b);
    case NumberOp::Pow:
      return std::pow(a, b);
    case NumberOp::Clamp:
      return clamp_to(a, b, c);
    case NumberOp::Lerp:
      return a + (b - a) * c;
    case NumberOp::Smoothstep: {
      double s = clamp_to((c - a) / (b - a), 0, 1);
      return s * s * (3 - 2 * s);
    }
    case NumberOp::Tween:
      return a + (b - a) * clamp_to(c, 0, 1);
  }
  return 0;
}

Word kest_number_op1(std::uint64_t op, Word a) noexcept {
  if (!computable({a})) return kDeclined;
  return JitValue::number(apply_number_op(static_cast<NumberOp>(op), num(a), 0, 0)).bits();
}

Word kest_number_op2(std::uint64_t op, Word a, Word b) noexcept {
  if (!computable({a, b})) return kDeclined;
  return JitValue::number(apply_number_op(static_cast<NumberOp>(op), num(a), num(b), 0)).bits();
}

Word kest_number_op3(std::uint64_t op, Word a, Word b, Word c) noexcept {
  if (!computable({a, b, c})) return kDeclined;
  return JitValue::number(apply_number_op(static_cast<NumberOp>(op), num(a), num(b), num(c)))
      .bits();
}

}  // namespace kest
