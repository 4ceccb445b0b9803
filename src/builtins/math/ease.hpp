// Progress curves and two small mechanisms for animation, in 32-bit floats.
//
// Two separate curve sets: `EaseCurve` (21 curves, behind `tween_ease`) and
// `Easing` (13 curves, behind `ease`). Their names and numbering differ.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kest {

enum class EaseCurve : std::uint8_t {
  Linear,
  Step,
  QuadIn,
  QuadOut,
  QuadInOut,
  CubicIn,
  CubicOut,
  CubicInOut,
  SineIn,
  SineOut,
  SineInOut,
  ExpoIn,
  ExpoOut,
  ExpoInOut,
  ElasticIn,
  ElasticOut,
  BackIn,
  BackOut,
  BackInOut,
  BounceIn,
  BounceOut,
};

// Lower-cased, then only ASCII letters and digits kept ("Quad_In" is
// "quadin"); an unknown name is Linear.
EaseCurve parse_ease_curve_name(std::string_view name);
// The curve at t limited to 0..1 (a NaN t stays NaN).
float ease_curve(EaseCurve curve, float t);

enum class Easing : std::uint8_t {
  Linear,
  QuadIn,
  QuadOut,
  QuadInOut,
  CubicIn,
  CubicOut,
  CubicInOut,
  QuartOut,
  SineInOut,
  ExpoOut,
  BackOut,
  ElasticOut,
  BounceOut,
};

// ASCII upper case lowered and "-" read as "_", then matched exactly; an
// empty or unknown name is QuadInOut.
Easing parse_easing_name(std::string_view name);
// The curve at t limited to 0..1 (a NaN t stays NaN).
float apply_easing(Easing curve, float t);

// Base and joint angles (radians) with which segments of lengths a and b,
// from the origin, reach towards (x, y); a straight chain is joint angle 0.
struct TwoBoneAngles {
  float base = 0;
  float joint = 0;
};
TwoBoneAngles solve_two_bone_angles(float a, float b, float x, float y);

// The speed of each gear of a meshed chain, the first turning at `speed`.
std::vector<float> gear_train_speeds(const std::vector<float>& radii, float speed);

}  // namespace kest
