// Stateless motion and mechanism formulas for animating characters and
// machines, in 32-bit floats, and the sparkle effect drawn into a canvas.
// Two-segment reach and gear trains live beside the ease curves
// (builtins/math/ease.hpp).
#pragma once

#include <cstdint>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"

namespace kest::sim {

// x modulo 1 into [0, 1).
float wrap_unit(float x);

// 1 + depth sin(2 pi rate t).
float breathe(float t, float rate, float depth);
// amp sin(2 pi (t freq + phase)).
float wobble(float t, float freq, float amp, float phase);
// Position in the walk cycle, 0..1.
float gait_phase(float t, float rate);
// amp sin(2 pi phase): the forward and back swing of a leg.
float gait_swing(float t, float rate, float amp);
// height max(sin(2 pi phase), 0): the foot is down for the second half.
float gait_lift(float t, float rate, float height);
// Speed of a gear of radius r2 driven by one of radius r1; 0 for |r2| < 1e-6.
float gear_couple(float speed, float r1, float r2);
// Travel of a rack driven by a pinion of `radius` turned by `angle`.
float rack(float angle, float radius);
// Distance from the crank axis to the piston pin.
float piston(float angle, float crank, float rod);
// Lift of a cam follower, 0 at angle 0 and `lift` at pi.
float cam_lift(float angle, float lift);

// One semi-implicit Euler step of a damped spring.
struct SpringState {
  float x = 0, v = 0;
};
SpringState spring_to(float x, float v, float target, float stiffness, float damping, float dt);

// The most stars one sparkle call draws.
inline constexpr std::int32_t kMaxSparkleStars = 16384;

// `count` (limited to kMaxSparkleStars) four-armed stars inside (x, y, w, h),
// at places fixed by their number; t changes only their brightness and size.
// Lines are anti-aliased, in `colour` scaled by brightness, additive or
// normal, and clipped to the canvas.
void draw_sparkle(const gfx::Canvas& canvas, gfx::Rgb colour, bool additive, float x, float y,
                  float w, float h, std::int32_t count, float t);

}  // namespace kest::sim
