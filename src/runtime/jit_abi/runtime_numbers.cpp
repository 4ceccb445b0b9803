// The double family: processor arithmetic and C library calls.
#include <cmath>
#include <cstdint>

#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/runtime_functions.hpp"

namespace kest {
namespace {

Word truth(bool b) { return JitValue::boolean(b).bits(); }

}  // namespace

double kest_f64_add(double a, double b) noexcept { return a + b; }
double kest_f64_sub(double a, double b) noexcept { return a - b; }
double kest_f64_mul(double a, double b) noexcept { return a * b; }
double kest_f64_div(double a, double b) noexcept { return a / b; }
// The exact remainder, as fmod gives it. Whole numbers that fit in 32 bits,
// the usual case, take the processor's integer division, many times cheaper
// than fmod's loop: the remainder of whole numbers is the same either way,
// and copysign gives a zero the dividend's sign, as fmod does.
double kest_f64_rem(double a, double b) noexcept {
  constexpr double kLimit = 2147483647.0;
  if (std::fabs(a) <= kLimit && std::fabs(b) <= kLimit) {
    const auto ia = static_cast<std::int32_t>(a), ib = static_cast<std::int32_t>(b);
    if (ib != 0 && static_cast<double>(ia) == a && static_cast<double>(ib) == b)
      return std::copysign(static_cast<double>(ia % ib), a);
  }
  return std::fmod(a, b);
}
double kest_f64_neg(double a) noexcept { return -a; }
Word kest_f64_eq(double a, double b) noexcept { return truth(a == b); }
Word kest_f64_lt(double a, double b) noexcept { return truth(a < b); }
Word kest_f64_gt(double a, double b) noexcept { return truth(a > b); }
Word kest_f64_le(double a, double b) noexcept { return truth(a <= b); }
Word kest_f64_ge(double a, double b) noexcept { return truth(a >= b); }
double kest_sin(double a) noexcept { return std::sin(a); }
double kest_cos(double a) noexcept { return std::cos(a); }
double kest_sqrt(double a) noexcept { return std::sqrt(a); }
double kest_abs(double a) noexcept { return std::fabs(a); }
double kest_floor(double a) noexcept { return std::floor(a); }
double kest_ceil(double a) noexcept { return std::ceil(a); }
double kest_round(double a) noexcept { return std::round(a); }

}  // namespace kest
