// Mathematics builtins. Every argument is read as a number from left to
// right, a missing one takes its default, and the first failed conversion is
// the builtin's error. Curves and noise work in 32-bit floats and hand back
// the widened result.
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/math/ease.hpp"
#include "builtins/math/noise.hpp"
#include "builtins/math/one_number.hpp"

namespace kest::builtins {
namespace {

// Reads args[0..N) as numbers, each defaulting to its entry of `out`.
template <std::size_t N>
std::optional<Flow> read_numbers(const ValueList& args, std::array<double, N>& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (auto f = arg_number(args, i, out[i], out[i])) return f;
  }
  return std::nullopt;
}

// A seed or octave count: limited to 0..4294967295, fraction dropped, NaN 0.
std::uint32_t to_u32(double d) {
  if (std::isnan(d) || d <= 0) return 0;
  if (d >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(d);
}

float f32(double d) { return static_cast<float>(d); }
Value widened(float f) { return Value::number(static_cast<double>(f)); }

using Unary = NumberFn;
using Binary = double (*)(double, double);

// Defaults are whole numbers, given as integers (clang 14 takes no floating template arguments).
template <Unary F, int Default>
CallResult unary(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 1> x = {static_cast<double>(Default)};
  if (auto f = read_numbers(args, x)) return std::move(*f);
  return Value::number(F(x[0]));
}

template <Binary F, int DefaultA, int DefaultB>
CallResult binary(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 2> ab = {static_cast<double>(DefaultA), static_cast<double>(DefaultB)};
  if (auto f = read_numbers(args, ab)) return std::move(*f);
  return Value::number(F(ab[0], ab[1]));
}

template <const double& C>
CallResult constant(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(C);
}

constexpr double kPi = 3.141592653589793;
constexpr double kTau = 6.283185307179586;

// 1 for +0 and above, -1 for -0 and below, NaN for NaN.
double sign_of(double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }

// Limits x to lo..hi; a NaN x stays NaN. Bounds out of order (or NaN) have
// no meaningful range, so x comes back unchanged.
double clamp_to(double x, double lo, double hi) {
  if (!(lo <= hi)) return x;
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

CallResult clamp(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 0, 1};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  return Value::number(clamp_to(v[0], v[1], v[2]));
}

CallResult lerp(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 1, 0};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  return Value::number(v[0] + (v[1] - v[0]) * v[2]);
}

CallResult smoothstep(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 1, 0.5};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  double s = clamp_to((v[2] - v[0]) / (v[1] - v[0]), 0, 1);
  return Value::number(s * s * (3 - 2 * s));
}

CallResult tween(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 0, 0};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  return Value::number(v[0] + (v[1] - v[0]) * clamp_to(v[2], 0, 1));
}

CallResult tween_ease(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 0, 0};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  EaseCurve curve = parse_ease_curve_name(arg_display_or_default(args, 3, "linear"));
  float a = f32(v[0]);
  float b = f32(v[1]);
  float e = ease_curve(curve, f32(v[2]));
  return widened(a + (b - a) * e);
}

CallResult ease(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  Easing curve = parse_easing_name(arg_display_or_default(args, 0, "ease"));
  double t = 0;
  if (auto f = arg_number(args, 1, 0, t)) return std::move(*f);
  return widened(apply_easing(curve, f32(t)));
}

// One step of the interpreter's linear congruential generator; the upper 32
// bits of the new state scaled into [0, 1).
CallResult rand(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  in.rng_state = in.rng_state * 6364136223846793005ULL + 1442695040888963407ULL;
  return Value::number(static_cast<double>(in.rng_state >> 32) * 0x1p-32);
}

CallResult perlin3(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 0, 0};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  float n = perlin_noise_3d(f32(v[0]), f32(v[1]), f32(v[2]));
  // A NaN argument gives NaN. Which NaN (its sign bit) would depend on how the
  // C++ compiler ordered the noise arithmetic, so it is always the quiet NaN.
  return widened(std::isnan(n) ? std::numeric_limits<float>::quiet_NaN() : n);
}

CallResult noise2(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 3> v = {0, 0, 0};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  return widened(value_noise_2d(to_u32(v[2]), f32(v[0]), f32(v[1])));
}

CallResult fbm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::array<double, 4> v = {0, 0, 4, 0};
  if (auto f = read_numbers(args, v)) return std::move(*f);
  return widened(fbm_value_noise_2d(to_u32(v[2]), to_u32(v[3]), f32(v[0]), f32(v[1])));
}

// The functions of the builtins that read one number: their results on a
// number argument, here and by the interpreter's direct route alike.
// clang-format off
constexpr Unary k_abs = [](double x) { return std::fabs(x); };
constexpr Unary k_arccos = [](double x) { return std::acos(x); };
constexpr Unary k_arcsin = [](double x) { return std::asin(x); };
constexpr Unary k_arctan = [](double x) { return std::atan(x); };
constexpr Unary k_cbrt = [](double x) { return std::cbrt(x); };
constexpr Unary k_ceil = [](double x) { return std::ceil(x); };
constexpr Unary k_cos = [](double x) { return std::cos(x); };
constexpr Unary k_exp = [](double x) { return std::exp(x); };
constexpr Unary k_floor = [](double x) { return std::floor(x); };
constexpr Unary k_fract = [](double x) { return x - std::trunc(x); };
constexpr Unary k_log = [](double x) { return std::log(x); };
constexpr Unary k_log10 = [](double x) { return std::log10(x); };
constexpr Unary k_log2 = [](double x) { return std::log2(x); };
constexpr Unary k_round = [](double x) { return std::round(x); };
constexpr Unary k_sin = [](double x) { return std::sin(x); };
constexpr Unary k_sqrt = [](double x) { return std::sqrt(x); };
constexpr Unary k_tan = [](double x) { return std::tan(x); };
constexpr Unary k_tanhf = [](double x) { return std::tanh(x); };
constexpr Unary k_trunc = [](double x) { return std::trunc(x); };
constexpr Unary k_sign = sign_of;

constexpr OneNumberBuiltin kOneNumber[] = {
    {BuiltinId::abs, k_abs},
    {BuiltinId::arccos, k_arccos},
    {BuiltinId::arcsin, k_arcsin},
    {BuiltinId::arctan, k_arctan},
    {BuiltinId::cbrt, k_cbrt},
    {BuiltinId::ceil, k_ceil},
    {BuiltinId::cos, k_cos},
    {BuiltinId::exp, k_exp},
    {BuiltinId::floor, k_floor},
    {BuiltinId::fract, k_fract},
    {BuiltinId::log, k_log},
    {BuiltinId::log10, k_log10},
    {BuiltinId::log2, k_log2},
    {BuiltinId::round, k_round},
    {BuiltinId::sign, k_sign},
    {BuiltinId::sin, k_sin},
    {BuiltinId::sqrt, k_sqrt},
    {BuiltinId::tan, k_tan},
    {BuiltinId::tanhf, k_tanhf},
    {BuiltinId::trunc, k_trunc},
};

constexpr BuiltinEntry kMathBuiltins[] = {
    {BuiltinId::abs, unary<k_abs, 0>},
    {BuiltinId::arccos, unary<k_arccos, 0>},
    {BuiltinId::arcsin, unary<k_arcsin, 0>},
    {BuiltinId::arctan, unary<k_arctan, 0>},
    {BuiltinId::arctan2, binary<[](double y, double x) { return std::atan2(y, x); }, 0, 1>},
    {BuiltinId::cbrt, unary<k_cbrt, 0>},
    {BuiltinId::ceil, unary<k_ceil, 0>},
    {BuiltinId::clamp, clamp},
    {BuiltinId::cos, unary<k_cos, 0>},
    {BuiltinId::ease, ease},
    {BuiltinId::exp, unary<k_exp, 0>},
    {BuiltinId::fbm, fbm},
    {BuiltinId::floor, unary<k_floor, 0>},
    {BuiltinId::fract, unary<k_fract, 0>},
    {BuiltinId::hypot, binary<[](double a, double b) { return std::hypot(a, b); }, 0, 0>},
    {BuiltinId::lerp, lerp},
    {BuiltinId::log, unary<k_log, 1>},
    {BuiltinId::log10, unary<k_log10, 1>},
    {BuiltinId::log2, unary<k_log2, 1>},
    {BuiltinId::max, binary<[](double a, double b) { return std::fmax(a, b); }, 0, 0>},
    {BuiltinId::min, binary<[](double a, double b) { return std::fmin(a, b); }, 0, 0>},
    {BuiltinId::noise2, noise2},
    {BuiltinId::perlin3, perlin3},
    {BuiltinId::pi, constant<kPi>},
    {BuiltinId::pow, binary<[](double b, double e) { return std::pow(b, e); }, 0, 1>},
    {BuiltinId::rand, rand},
    {BuiltinId::round, unary<k_round, 0>},
    {BuiltinId::sign, unary<k_sign, 0>},
    {BuiltinId::sin, unary<k_sin, 0>},
    {BuiltinId::smoothstep, smoothstep},
    {BuiltinId::sqrt, unary<k_sqrt, 0>},
    {BuiltinId::tan, unary<k_tan, 0>},
    {BuiltinId::tanhf, unary<k_tanhf, 0>},
    {BuiltinId::tau, constant<kTau>},
    {BuiltinId::trunc, unary<k_trunc, 0>},
    {BuiltinId::tween, tween},
    {BuiltinId::tween_ease, tween_ease},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> math_builtins() { return kMathBuiltins; }

const NumberFn* one_number_function(BuiltinId id) noexcept {
  for (const OneNumberBuiltin& row : kOneNumber) {
    if (row.id == id) return &row.fn;
  }
  return nullptr;
}

}  // namespace kest::builtins
