/*
 * Pure animation formulas, each depending only on its arguments, plus a sparkle drawer.
 * draw_sparkle derives each star from a running hash rather than random state, so a given count
 * puts the stars in the same places every frame.
 */
#include "sim/motion.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/lines.hpp"

namespace kest::sim {
namespace {

constexpr float kTwoPi = 6.2831855f;

// b x channel truncated; NaN and negative give 0.
std::uint32_t scaled_channel(float b, std::uint32_t channel) {
  const float v = b * static_cast<float>(channel);
  // The product is capped at 255; the comparison alone turns NaN and negatives into 0.
  return v > 0 ? static_cast<std::uint32_t>(std::min(v, 255.0f)) : 0;
}

}  // namespace

float wrap_unit(float x) {
  const float r = std::fmod(x, 1.0f);
  // fmod keeps the sign of x, so -0.25 gives -0.25, which becomes 0.75.
  return r < 0 ? r + 1 : r;
}

float breathe(float t, float rate, float depth) { return 1 + depth * std::sin(kTwoPi * rate * t); }

float wobble(float t, float freq, float amp, float phase) {
  return amp * std::sin(kTwoPi * (t * freq + phase));
}

float gait_phase(float t, float rate) { return wrap_unit(t * rate); }

float gait_swing(float t, float rate, float amp) {
  return amp * std::sin(kTwoPi * wrap_unit(rate * t));
}

float gait_lift(float t, float rate, float height) {
  // The lift is the positive half of the swing's sine. Example: phase 0.25 gives full height and
  // phase 0.75 gives 0.
  return height * std::fmax(std::sin(kTwoPi * wrap_unit(rate * t)), 0.0f);
}

float gear_couple(float speed, float r1, float r2) {
  if (std::fabs(r2) < 0.000001f) return 0;
  // The minus sign reflects that meshed gears turn opposite ways. Example: speed 3, r1 1 and r2 2
  // give -1.5.
  return -speed * r1 / r2;
}

float rack(float angle, float radius) { return angle * radius; }

float piston(float angle, float crank, float rod) {
  const float side = crank * std::sin(angle);
  // The square term is floored at 0, so a rod shorter than the crank's sideways reach gives
  // sqrt(0), not NaN. Example: angle 0 gives crank + rod.
  return crank * std::cos(angle) + std::sqrt(std::fmax(rod * rod - side * side, 0.0f));
}

float cam_lift(float angle, float lift) { return (1 - std::cos(angle)) * lift * 0.5f; }

SpringState spring_to(float x, float v, float target, float stiffness, float damping, float dt) {
  const float a = (target - x) * stiffness - damping * v;
  // The velocity is updated first and the position uses the new velocity.
  const float v2 = v + a * dt;
  return {x + v2 * dt, v2};
}

void draw_sparkle(const gfx::Canvas& canvas, gfx::Rgb colour, bool additive, float x, float y,
                  float w, float h, std::int32_t count, float t) {
  count = std::min(count, kMaxSparkleStars);
  // Star i always sees the same hash: bits 8–17 give its x, bits 18–27 its y and the low 8 bits
  // its twinkle phase. Example: x bits of 1023 place a star at x + w.
  std::uint32_t h32 = 0x9E3779B9u;
  for (std::int32_t i = 0; i < count; ++i) {
    const float px = x + static_cast<float>((h32 >> 8) & 1023) / 1023 * w;
    const float py = y + static_cast<float>((h32 >> 18) & 1023) / 1023 * h;
    const float s = 0.5f * std::sin(static_cast<float>(i) +
                                    static_cast<float>(h32 & 255) / 255 * kTwoPi + 3 * t) +
                    0.5f;
    // Squaring sharpens the twinkle, and arms grow from 1.5 to 6.5.
    const float b = s * s;
    const gfx::Rgb c = gfx::pack_rgb(scaled_channel(b, gfx::red_of(colour)),
                                     scaled_channel(b, gfx::green_of(colour)),
                                     scaled_channel(b, gfx::blue_of(colour)));
    const float arm = 5 * s + 1.5f, diag = 0.55f * arm;
    gfx::draw_line_aa(canvas, c, additive, px - arm, py, px + arm, py);
    gfx::draw_line_aa(canvas, c, additive, px, py - arm, px, py + arm);
    gfx::draw_line_aa(canvas, c, additive, px - diag, py - diag, px + diag, py + diag);
    gfx::draw_line_aa(canvas, c, additive, px - diag, py + diag, px + diag, py - diag);
    h32 += 0x9E3779B1u;
  }
}

}  // namespace kest::sim
