// Progress curves (both sets), their names, two-segment reach and gear trains.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins/math/ease.hpp"

namespace kest {
namespace {

// Quiet NaN, used to check that curves pass it through instead of clamping it and that the
// two-bone solver falls back on it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPi = 3.1415927f;

// EaseCurve names ignore case and underscores, hyphens, spaces and dots ("QUAD IN", "Bounce.In",
// "elasticin"); aliases such as "smooth" and "overshoot" pick fixed curves, and unknown or empty
// names, "ease" included, give Linear.
TEST(EaseTest, CurveNames) {
  struct Case {
    const char* name;
    EaseCurve curve;
  };
  // In the UTF-8 rows a character whose lower case is an ASCII letter counts as that letter, and
  // any other non-ASCII character is dropped, so "sineéin" matches SineIn.
  const Case cases[] = {
      {"linear", EaseCurve::Linear},
      {"ease", EaseCurve::Linear},
      {"", EaseCurve::Linear},
      {"no such curve", EaseCurve::Linear},
      {"Quad_In", EaseCurve::QuadIn},
      {"quad-in", EaseCurve::QuadIn},
      {"QUAD IN", EaseCurve::QuadIn},
      {"smooth", EaseCurve::CubicInOut},
      {"cubic in out", EaseCurve::CubicInOut},
      {"Elastic", EaseCurve::ElasticOut},
      {"elastic_out", EaseCurve::ElasticOut},
      {"ELASTIC-OUT", EaseCurve::ElasticOut},
      {"elasticin", EaseCurve::ElasticIn},
      {"overshoot", EaseCurve::BackOut},
      {"bounce", EaseCurve::BounceOut},
      {"Bounce.In", EaseCurve::BounceIn},
      {"step", EaseCurve::Step},
      {"ELAST\xC4\xB0\x43", EaseCurve::ElasticOut},  // dotted capital I lowers to i
      {"BAC\xE2\x84\xAAOUT", EaseCurve::BackOut},    // the Kelvin sign lowers to k
      {"bounc\xC3\xA9", EaseCurve::Linear},          // é is dropped: "bounc"
      {"sine\xC3\xA9in", EaseCurve::SineIn},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ease_curve_name(c.name), c.curve) << c.name;
}

// Here the fallback for empty, numeric and unknown names is QuadInOut, not Linear, and "quad in"
// and "quadin" are not read as QuadIn while "Quad-In" and "ease_in" are; bare family names pick
// one variant, such as "sine" for SineInOut.
TEST(EaseTest, EasingNames) {
  struct Case {
    const char* name;
    Easing curve;
  };
  const Case cases[] = {
      {"linear", Easing::Linear},      {"LINEAR", Easing::Linear},
      {"Quad-In", Easing::QuadIn},     {"ease_in", Easing::QuadIn},
      {"quad in", Easing::QuadInOut},  {"quad_in_out", Easing::QuadInOut},
      {"", Easing::QuadInOut},         {"12", Easing::QuadInOut},
      {"ease", Easing::QuadInOut},     {"QUART-OUT", Easing::QuartOut},
      {"quartout", Easing::QuartOut},  {"sine", Easing::SineInOut},
      {"expo", Easing::ExpoOut},       {"back", Easing::BackOut},
      {"elastic", Easing::ElasticOut}, {"bounce_out", Easing::BounceOut},
      {"quadin", Easing::QuadInOut},   {"cubic-inout", Easing::CubicInOut},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_easing_name(c.name), c.curve) << c.name;
}

// Exact values at 0.3 and 0.7: they fix the order of every rounding step.
TEST(EaseTest, CurveValues) {
  struct Case {
    EaseCurve curve;
    float at_03, at_07;
  };
  // Compared with EXPECT_EQ, so a change in the order of float steps fails here. For example
  // QuadIn at 0.3 is 0.3·0.3 rounded to float, ExpoIn at 0.3 is 2^-7 = 0.0078125, and Step is 0 at
  // both points because it reaches 1 only at t = 1.
  const Case cases[] = {
      {EaseCurve::Linear, 0.30000001192092896f, 0.699999988079071f},
      {EaseCurve::Step, 0.0f, 0.0f},
      {EaseCurve::QuadIn, 0.09000000357627869f, 0.4899999797344208f},
      {EaseCurve::QuadOut, 0.5100000500679016f, 0.9099999666213989f},
      {EaseCurve::QuadInOut, 0.18000000715255737f, 0.8199999332427979f},
      {EaseCurve::CubicIn, 0.027000002562999725f, 0.34299999475479126f},
      {EaseCurve::CubicOut, 0.6570000052452087f, 0.9729999899864197f},
      {EaseCurve::CubicInOut, 0.1080000102519989f, 0.8919999599456787f},
      {EaseCurve::SineIn, 0.10899347066879272f, 0.5460094809532166f},
      {EaseCurve::SineOut, 0.45399054884910583f, 0.8910065293312073f},
      {EaseCurve::SineInOut, 0.20610740780830383f, 0.7938926219940186f},
      {EaseCurve::ExpoIn, 0.0078125f, 0.125f},
      {EaseCurve::ExpoOut, 0.875f, 0.9921875f},
      {EaseCurve::ExpoInOut, 0.03125f, 0.96875f},
      {EaseCurve::ElasticIn, -0.00390624743886292f, 0.125f},
      {EaseCurve::ElasticOut, 0.875f, 1.00390625f},
      {EaseCurve::BackIn, -0.08019954711198807f, 0.09286779165267944f},
      {EaseCurve::BackOut, 0.9071322679519653f, 1.0801994800567627f},
      {EaseCurve::BackInOut, -0.07883347570896149f, 1.0788334608078003f},
      {EaseCurve::BounceIn, 0.06937503814697266f, 0.3193749189376831f},
      {EaseCurve::BounceOut, 0.6806250810623169f, 0.9306249618530273f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.curve));
    EXPECT_EQ(ease_curve(c.curve, 0.3f), c.at_03);
    EXPECT_EQ(ease_curve(c.curve, 0.7f), c.at_07);
    // Every curve, the overshooting Back and Elastic ones included, lands exactly on 0 and 1 at
    // the ends, and out-of-range inputs act as the nearer end.
    EXPECT_EQ(ease_curve(c.curve, 0.0f), 0.0f);
    EXPECT_EQ(ease_curve(c.curve, 1.0f), 1.0f);
    EXPECT_EQ(ease_curve(c.curve, -1.0f), ease_curve(c.curve, 0.0f));
    EXPECT_EQ(ease_curve(c.curve, 2.0f), 1.0f);
  }
}

// Step is still 0 at 0.999, and BackOut passes 1 at the midpoint.
TEST(EaseTest, CurveEdges) {
  EXPECT_EQ(ease_curve(EaseCurve::Step, 0.999f), 0.0f);
  EXPECT_EQ(ease_curve(EaseCurve::Step, 1.0f), 1.0f);
  EXPECT_GT(ease_curve(EaseCurve::BackOut, 0.5f), 1.0f);
  EXPECT_EQ(ease_curve(EaseCurve::BounceOut, 0.5f), 0.765625f);
  // NaN comes out as NaN from a linear and a sine curve alike.
  EXPECT_TRUE(std::isnan(ease_curve(EaseCurve::Linear, kNaN)));
  EXPECT_TRUE(std::isnan(ease_curve(EaseCurve::SineIn, kNaN)));
}

// Most rows equal CurveValues bit for bit, but QuadOut at 0.3 and QuadInOut at 0.7 differ in the
// last bits, so the two sets reach these values by different float steps.
TEST(EaseTest, EasingValues) {
  struct Case {
    Easing curve;
    float at_03, at_07;
  };
  const Case cases[] = {
      {Easing::Linear, 0.30000001192092896f, 0.699999988079071f},
      {Easing::QuadIn, 0.09000000357627869f, 0.4899999797344208f},
      {Easing::QuadOut, 0.5099999904632568f, 0.9099999666213989f},
      {Easing::QuadInOut, 0.18000000715255737f, 0.8199999928474426f},
      {Easing::CubicIn, 0.027000002562999725f, 0.34299999475479126f},
      {Easing::CubicOut, 0.6570000052452087f, 0.9729999899864197f},
      {Easing::CubicInOut, 0.1080000102519989f, 0.8919999599456787f},
      {Easing::QuartOut, 0.7599000334739685f, 0.9919000267982483f},
      {Easing::SineInOut, 0.20610740780830383f, 0.7938926219940186f},
      {Easing::ExpoOut, 0.875f, 0.9921875f},
      {Easing::BackOut, 0.9071322679519653f, 1.0801994800567627f},
      {Easing::ElasticOut, 0.875f, 1.00390625f},
      {Easing::BounceOut, 0.6806250810623169f, 0.9306249618530273f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.curve));
    EXPECT_EQ(apply_easing(c.curve, 0.3f), c.at_03);
    EXPECT_EQ(apply_easing(c.curve, 0.7f), c.at_07);
    EXPECT_EQ(apply_easing(c.curve, 0.0f), 0.0f);
    EXPECT_EQ(apply_easing(c.curve, 1.0f), 1.0f);
    EXPECT_EQ(apply_easing(c.curve, -1.0f), 0.0f);
    EXPECT_EQ(apply_easing(c.curve, 2.0f), 1.0f);
  }
}

TEST(EaseTest, EasingEdges) {
  // 2·0.25² = 0.125, and the two halves meet at exactly 0.5.
  EXPECT_EQ(apply_easing(Easing::QuadInOut, 0.25f), 0.125f);
  EXPECT_EQ(apply_easing(Easing::QuadInOut, 0.5f), 0.5f);
  EXPECT_NEAR(apply_easing(Easing::BackOut, 0.5f), 1.0877f, 1e-4);
  EXPECT_EQ(apply_easing(Easing::BounceOut, 0.5f), 0.765625f);
  EXPECT_TRUE(std::isnan(apply_easing(Easing::QuadIn, kNaN)));
}

// Radians for segments a then b reaching for (x, y): base is measured from the +x axis, joint is
// the bend from the first segment. Out of reach, or with a zero or NaN length, the chain lies
// straight (joint 0) towards the target.
TEST(EaseTest, TwoBoneAngles) {
  struct Case {
    const char* what;
    float a, b, x, y, base, joint;
  };
  // Upward, unequal: cos(bend) = (2.5² − 2² − 1²)/(2·2·1) = 0.3125 gives a bend of 1.2530, and
  // base = π/2 + atan2(sin 1.2530, 2 + cos 1.2530) = 1.5708 + 0.3898 = 1.9606.
  const Case cases[] = {
      {"stretched", 1, 1, 2, 0, 0.0f, 0.0f},
      {"beyond reach", 1, 1, 5, 0, 0.0f, 0.0f},
      {"right angle", 1, 1, 1, 1, kPi / 2, -kPi / 2},
      {"origin is fully folded", 1, 1, 0, 0, kPi / 2, -kPi},
      {"upward, unequal", 2, 1, 0, 2.5f, 1.9606f, -1.2530f},
      {"no reachable distance points straight", 0, 1, 0, 3, kPi / 2, 0.0f},
      {"NaN length points straight", kNaN, 1, -1, 0, kPi, 0.0f},
  };
  for (const Case& c : cases) {
    TwoBoneAngles r = solve_two_bone_angles(c.a, c.b, c.x, c.y);
    EXPECT_NEAR(r.base, c.base, 0.03) << c.what;
    EXPECT_NEAR(r.joint, c.joint, 0.03) << c.what;
  }
}

// Each gear turns against the one before at that gear's speed times the previous radius over its
// own: radii 1, 2, 4 at speed 8 give 8, −4, 2, and {2, −4} at 3 gives −3·2/(−4) = 1.5.
TEST(EaseTest, GearTrains) {
  struct Case {
    std::vector<float> radii;
    float speed;
    std::vector<float> expected;
  };
  // A radius of 0 or 1e-7 gives 0 for that gear and every later one rather than dividing by it; a
  // lone gear keeps the given speed, sign included.
  const Case cases[] = {
      {{1, 2, 4}, 8, {8, -4, 2}},
      {{}, 8, {}},
      {{3}, -2, {-2}},
      {{1, 0, 3, 5}, 5, {5, 0, 0, 0}},
      {{1, 0.0000001f, 2}, 5, {5, 0, 0}},
      {{2, -4}, 3, {3, 1.5f}},
  };
  for (const Case& c : cases) EXPECT_EQ(gear_train_speeds(c.radii, c.speed), c.expected);
}

}  // namespace
}  // namespace kest
