/*
 * Turns curve names into enum values and evaluates the two curve sets, plus a two-segment reach
 * solver and a gear chain. Each parse function first brings the name into the form its table
 * stores, then scans that table and takes the first equal row. ease_curve and apply_easing limit t
 * to 0..1 first, then switch on the curve. Both switches share the helpers cube, bounce_out,
 * back_out and elastic_out.
 */
#include "builtins/math/ease.hpp"

#include <cmath>
#include <string>

namespace kest {
namespace {

struct EaseCurveName {
  std::string_view name;
  EaseCurve curve;
};

// Keys are stored already reduced to lower-case ASCII letters and digits, because they are
// compared with curve_name_key output. Several names share a curve, for example "overshoot" and
// "backout".
constexpr EaseCurveName kEaseCurveNames[] = {
    {"linear", EaseCurve::Linear},         {"step", EaseCurve::Step},
    {"quadin", EaseCurve::QuadIn},         {"quadout", EaseCurve::QuadOut},
    {"quadinout", EaseCurve::QuadInOut},   {"cubicin", EaseCurve::CubicIn},
    {"cubicout", EaseCurve::CubicOut},     {"smooth", EaseCurve::CubicInOut},
    {"cubicinout", EaseCurve::CubicInOut}, {"sinein", EaseCurve::SineIn},
    {"sineout", EaseCurve::SineOut},       {"sineinout", EaseCurve::SineInOut},
    {"expoin", EaseCurve::ExpoIn},         {"expoout", EaseCurve::ExpoOut},
    {"expoinout", EaseCurve::ExpoInOut},   {"elasticin", EaseCurve::ElasticIn},
    {"elastic", EaseCurve::ElasticOut},    {"elasticout", EaseCurve::ElasticOut},
    {"backin", EaseCurve::BackIn},         {"backout", EaseCurve::BackOut},
    {"overshoot", EaseCurve::BackOut},     {"backinout", EaseCurve::BackInOut},
    {"bouncein", EaseCurve::BounceIn},     {"bounce", EaseCurve::BounceOut},
    {"bounceout", EaseCurve::BounceOut},
};

struct EasingName {
  std::string_view name;
  Easing curve;
};

// Keys keep their underscores, since parse_easing_name turns "-" into "_" and drops nothing.
// "smooth" here is QuadInOut, while the other table maps it to CubicInOut.
constexpr EasingName kEasingNames[] = {
    {"linear", Easing::Linear},          {"quad_in", Easing::QuadIn},
    {"ease_in", Easing::QuadIn},         {"quad_out", Easing::QuadOut},
    {"ease_out", Easing::QuadOut},       {"quad_inout", Easing::QuadInOut},
    {"ease", Easing::QuadInOut},         {"smooth", Easing::QuadInOut},
    {"cubic_in", Easing::CubicIn},       {"cubic_out", Easing::CubicOut},
    {"cubic_inout", Easing::CubicInOut}, {"quart_out", Easing::QuartOut},
    {"quartout", Easing::QuartOut},      {"sine", Easing::SineInOut},
    {"sine_inout", Easing::SineInOut},   {"expo", Easing::ExpoOut},
    {"expo_out", Easing::ExpoOut},       {"back", Easing::BackOut},
    {"back_out", Easing::BackOut},       {"elastic", Easing::ElasticOut},
    {"elastic_out", Easing::ElasticOut}, {"bounce", Easing::BounceOut},
    {"bounce_out", Easing::BounceOut},
};

// Single-precision constants of the curves.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kElasticFreq = 2.0943952f;  // 2π/3
constexpr float kBack = 1.70158f;
constexpr float kBackPlusOne = 2.70158f;
constexpr float kBackInOut = 2.5949094f;  // kBack · 1.525
constexpr float kBackInOutPlusOne = 3.5949094f;
constexpr float kBackInOutTwice = 7.1898188f;  // 2 · kBackInOutPlusOne

// Limits t to 0..1; a NaN t stays NaN.
float unit_interval(float t) {
  // Every comparison with NaN is false, so a NaN passes through both tests unchanged.
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 1.0f;
  return t;
}

float cube(float u) { return u * u * u; }

// Four parabolas of the same width factor; each branch shifts u to its arc's centre and adds that
// arc's floor. At u = 0.5: (0.5 - 0.54545456)² · 7.5625 + 0.75 = 0.765625. At u = 1 the last
// branch gives 0.015625 + 0.984375 = 1.
float bounce_out(float u) {
  constexpr float n = 7.5625f;
  if (u < 0.36363637f) return n * u * u;
  if (u < 0.72727275f) {
    u -= 0.54545456f;
    return n * u * u + 0.75f;
  }
  if (u < 0.90909094f) {
    u -= 0.8181818f;
    return n * u * u + 0.9375f;
  }
  u -= 0.95454544f;
  return n * u * u + 0.984375f;
}

// Starts at 0 (t = 0: 1 - 2.70158 + 1.70158), ends at 1, and rises above 1 in between.
float back_out(float t) {
  float u = t - 1.0f;
  return 1.0f + kBackPlusOne * cube(u) + kBack * (u * u);
}

// The endpoints are returned as given because the formula misses them. At t = 1 it gives 1 +
// sin(18.5π/3)/1024, about 1.000488.
float elastic_out(float t) {
  if (t == 0.0f || t == 1.0f) return t;
  return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * kElasticFreq) + 1.0f;
}

// A curve name lowered (full Unicode lower-casing) with everything but ASCII
// letters and digits dropped. Only two non-ASCII characters lower-case to a
// form that holds an ASCII letter: U+0130 (to "i" and a combining dot) and
// the Kelvin sign U+212A (to "k").
std::string curve_name_key(std::string_view name) {
  // The loop moves one byte at a time, so after a multi-byte match the remaining bytes are visited
  // next. They are then dropped because none is an ASCII letter or digit. Every other character is
  // dropped too, so "Quad In", "quad-in" and "QUAD_IN" all become "quadin".
  std::string key;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key += static_cast<char>(c);
    } else if (name.substr(i, 2) == "\xC4\xB0") {
      key += 'i';
    } else if (name.substr(i, 3) == "\xE2\x84\xAA") {
      key += 'k';
    }
  }
  return key;
}

}  // namespace

EaseCurve parse_ease_curve_name(std::string_view name) {
  std::string key = curve_name_key(name);
  for (const auto& row : kEaseCurveNames) {
    if (row.name == key) return row.curve;
  }
  return EaseCurve::Linear;
}

float ease_curve(EaseCurve curve, float t) {
  t = unit_interval(t);
  switch (curve) {
    case EaseCurve::Linear:
      return t;
    case EaseCurve::Step:
      // After the limit, only t exactly 1 reaches 1.
      return t < 1.0f ? 0.0f : 1.0f;
    case EaseCurve::QuadIn:
      return t * t;
    case EaseCurve::QuadOut:
      return (2.0f - t) * t;
    case EaseCurve::QuadInOut:
      // The two halves meet at t = 0.5: 2 · 0.25 = 0.5 and (4 - 1) · 0.5 - 1 = 0.5.
      return t < 0.5f ? 2.0f * t * t : (4.0f - 2.0f * t) * t - 1.0f;
    case EaseCurve::CubicIn:
      return cube(t);
    case EaseCurve::CubicOut:
      return cube(t - 1.0f) + 1.0f;
    case EaseCurve::CubicInOut:
      if (t < 0.5f) return 4.0f * t * t * t;
      return (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
    case EaseCurve::SineIn:
      return 1.0f - std::cos(t * kHalfPi);
    case EaseCurve::SineOut:
      return std::sin(t * kHalfPi);
    case EaseCurve::SineInOut:
      return (1.0f - std::cos(t * kPi)) * 0.5f;
    case EaseCurve::ExpoIn:
      // exp2(-10) is 1/1024 rather than 0, so t = 0 needs its own case.
      return t == 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
    case EaseCurve::ExpoOut:
      return t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case EaseCurve::ExpoInOut:
      if (t == 0.0f) return 0.0f;
      if (t == 1.0f) return 1.0f;
      if (t < 0.5f) return std::exp2(20.0f * t - 10.0f) * 0.5f;
      return (2.0f - std::exp2(10.0f - 20.0f * t)) * 0.5f;
    case EaseCurve::ElasticIn:
      if (t == 0.0f) return 0.0f;
      if (t == 1.0f) return 1.0f;
      return std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * -kElasticFreq);
    case EaseCurve::ElasticOut:
      return elastic_out(t);
    case EaseCurve::BackIn:
      // Dips below 0 before rising; at t = 0.5 it is 0.3377 - 0.4254, about -0.088.
      return kBackPlusOne * t * t * t - kBack * t * t;
    case EaseCurve::BackOut:
      return back_out(t);
    case EaseCurve::BackInOut: {
      if (t < 0.5f) {
        float u = 2.0f * t;
        return u * u * (kBackInOutTwice * t - kBackInOut) * 0.5f;
      }
      float u = 2.0f * t - 2.0f;
      return (u * u * (kBackInOutPlusOne * u + kBackInOut) + 2.0f) * 0.5f;
    }
    case EaseCurve::BounceIn:
      // bounce_out mirrored through the point (0.5, 0.5).
      return 1.0f - bounce_out(1.0f - t);
    case EaseCurve::BounceOut:
      return bounce_out(t);
  }
  return t;
}

Easing parse_easing_name(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    // Spaces and other characters stay in the key, so "quad in" matches no row, unlike in
    // parse_ease_curve_name.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-') c = '_';
  }
  for (const auto& row : kEasingNames) {
    if (row.name == key) return row.curve;
  }
  return Easing::QuadInOut;
}

float apply_easing(Easing curve, float t) {
  t = unit_interval(t);
  switch (curve) {
    case Easing::Linear:
      return t;
    case Easing::QuadIn:
      return t * t;
    case Easing::QuadOut: {
      float v = 1.0f - t;
      return 1.0f - v * v;
    }
    case Easing::QuadInOut: {
      if (t < 0.5f) return 2.0f * t * t;
      float w = 2.0f - 2.0f * t;
      return 1.0f - 0.5f * (w * w);
    }
    case Easing::CubicIn:
      return cube(t);
    case Easing::CubicOut:
      return 1.0f - cube(1.0f - t);
    case Easing::CubicInOut:
      if (t < 0.5f) return 4.0f * t * t * t;
      return 1.0f - 0.5f * cube(2.0f - 2.0f * t);
    case Easing::QuartOut: {
      float v = 1.0f - t;
      float v2 = v * v;
      return 1.0f - v2 * v2;
    }
    case Easing::SineInOut:
      return 0.5f - 0.5f * std::cos(kPi * t);
    case Easing::ExpoOut:
      return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Easing::BackOut:
      return back_out(t);
    case Easing::ElasticOut:
      return elastic_out(t);
    case Easing::BounceOut:
      return bounce_out(t);
  }
  return t;
}

TwoBoneAngles solve_two_bone_angles(float a, float b, float x, float y) {
  // Any pair that passes the test below has both lengths at least 0.0001, which keeps a, b and d
  // above zero for the divisions. A zero or negative length makes lo exceed hi.
  float lo = std::fabs(a - b) + 0.0001f;
  float hi = a + b - 0.0001f;
  // No reachable distance (a tiny, negative or NaN length): point the
  // straight chain at the target.
  if (!(lo <= hi)) return {std::atan2(y, x), 0.0f};
  // A target beyond reach or too close is moved to the nearest distance the two segments can span.
  float d = std::sqrt(x * x + y * y);
  if (d < lo) d = lo;
  if (d > hi) d = hi;
  auto limit = [](float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); };
  float cos_base = limit((a * a + d * d - b * b) / (2.0f * a * d));
  float cos_joint = limit((a * a + b * b - d * d) / (2.0f * a * b));
  // For a = b = 1 and target (1, 0), both cosines are 0.5. That gives base π/3 and joint π/3 - π =
  // -2π/3.
  return {std::atan2(y, x) + std::acos(cos_base), std::acos(cos_joint) - kPi};
}

std::vector<float> gear_train_speeds(const std::vector<float>& radii, float speed) {
  std::vector<float> speeds;
  speeds.reserve(radii.size());
  for (std::size_t i = 0; i < radii.size(); ++i) {
    if (i == 0) {
      speeds.push_back(speed);
    } else if (std::fabs(radii[i]) < 0.000001f) {
      speeds.push_back(0.0f);
    } else {
      speeds.push_back(-(speeds[i - 1] * radii[i - 1]) / radii[i]);
    }
  }
  return speeds;
}

}  // namespace kest
