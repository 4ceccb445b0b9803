// The double family: processor arithmetic and C library calls.
#include <cmath>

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
double kest_f64_rem(double a, double b) noexcept { return std::fmod(a, b); }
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
