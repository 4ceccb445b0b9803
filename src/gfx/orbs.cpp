/*
 * Builds decorative sphere figures from one point formula and draws them as 3-D lines.
 * sphere_figure_point places a point by polar angle, azimuth and distance, turns it about the
 * vertical axis, tilts it about x and derives a brightness from the resulting z. draw_orb_shell
 * traces spirals in both turning directions. draw_orb_particles places each particle from hashed
 * angles and a hashed distance. Both drop work at the near plane and skip non-finite projections.
 */
#include "gfx/orbs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/lines_3d.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTurn = 2.0f * kPi;
constexpr int kSpiralSegments = 96;

bool finite(const Camera::Projected& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A channel (0..255) scaled by f, truncated.
std::uint32_t scaled(float channel, float f) {
  // clamp_or_low turns NaN into 0 before the integer cast.
  return static_cast<std::uint32_t>(clamp_or_low(channel * f, 0.0f, 255.0f));
}

}  // namespace

SphereTurn SphereTurn::of(float turn, float tilt) {
  return {std::cos(turn), std::sin(turn), std::cos(tilt), std::sin(tilt)};
}

OrbPoint sphere_figure_point(Vec3 centre, float radius, const SphereTurn& turn, float theta,
                             float phi, float rho) {
  float lx = rho * std::sin(theta) * std::cos(phi);
  float ly = rho * std::cos(theta);
  float lz = rho * std::sin(theta) * std::sin(phi);
  // First the turn about the vertical axis, then the tilt of the result about x.
  float x1 = lx * turn.cos_a + lz * turn.sin_a;
  float z1 = lz * turn.cos_a - lx * turn.sin_a;
  float y2 = ly * turn.cos_b - z1 * turn.sin_b;
  float z2 = z1 * turn.cos_b + ly * turn.sin_b;
  // z2 = radius gives brightness 0 and z2 = -radius gives 1.
  float k = std::fabs(radius) > 0.00001f ? 1.0f / radius : 0.0f;
  return {centre + Vec3{x1, y2, z2}, 0.5f - 0.5f * z2 * k};
}

float orb_hash(std::uint32_t x) {
  // The shift is taken from the top four bits, so it falls between 4 and 19.
  std::uint32_t c = (x >> 28) + 4;
  std::uint32_t y = ((x >> c) ^ x) * 0x108EF2D9u;
  // Only 24 bits are kept, so v < 2^24 and the scaled result lies in [0, 1).
  std::uint32_t v = (y & 0xFFFFFFu) ^ (y >> 22);
  return static_cast<float>(v) * 0x1p-24f;
}

namespace {

// Six turns from pole to pole.
OrbPoint spiral_point(const OrbShell& orb, const SphereTurn& turn, float a, float k, float t) {
  // The polar angle pi t runs from pole to pole as t goes from 0 to 1. Over that range the azimuth
  // sweeps six turns in the direction given by k.
  OrbPoint p = sphere_figure_point(orb.centre, orb.radius, turn, kPi * t, a + k * 6.0f * kTurn * t,
                                   orb.radius);
  p.brightness = clamp_or_low(p.brightness, 0.0f, 1.0f);
  return p;
}

}  // namespace

OrbPoint orb_shell_point(const OrbShell& orb, float a, float k, float t) {
  return spiral_point(orb, SphereTurn::of(orb.yaw, orb.tilt), a, k, t);
}

void draw_orb_shell(DrawList& list, const Camera& camera, const OrbShell& orb) {
  // The count is limited here, so a zero or negative count still draws one spiral per direction.
  int count = std::clamp(orb.count, 1, 48);
  SphereTurn turn = SphereTurn::of(orb.yaw, orb.tilt);
  auto point = [&](float a, float k, int step) {
    return spiral_point(orb, turn, a, k,
                        static_cast<float>(step) / static_cast<float>(kSpiralSegments));
  };
  for (float k : {1.0f, -1.0f}) {
    for (int j = 0; j < count; ++j) {
      // Starting azimuths are spread evenly; a count of 4 gives 0, pi/2, pi and 3 pi/2.
      float a = kTurn * static_cast<float>(j) / static_cast<float>(count);
      OrbPoint prev = point(a, k, 0);
      for (int i = 1; i <= kSpiralSegments; ++i) {
        OrbPoint next = point(a, k, i);
        Vec3 p = prev.position, q = next.position;
        // Mean brightness 0 still gives factor 0.12 and 1 gives 1, so the far side is dimmed but
        // never black.
        float f =
            clamp_or_low(0.12f + 0.88f * ((prev.brightness + next.brightness) * 0.5f), 0.0f, 1.0f);
        // prev advances before the clip test, so a skipped segment does not break the chain for
        // the next one.
        prev = next;
        if (!clip_segment_near(camera, p, q)) continue;
        Camera::Projected sp = camera.project_point(p.x, p.y, p.z);
        Camera::Projected sq = camera.project_point(q.x, q.y, q.z);
        if (!finite(sp) || !finite(sq)) continue;
        // The line is sorted at the mean depth of its ends.
        list.push_line(pack_rgb(scaled(orb.r, f), scaled(orb.g, f), scaled(orb.b, f)),
                       (sp.depth + sq.depth) * 0.5f, sp.x, sp.y, sq.x, sq.y);
      }
    }
  }
}

void draw_orb_particles(DrawList& list, const Camera& camera, int width, int height,
                        const OrbParticles& swarm) {
  int count = std::clamp(swarm.count, 1, 4000);
  float time = swarm.time;
  // The whole swarm turns and tilts with time.
  SphereTurn turn = SphereTurn::of(0.5f * time, 0.23f * time);
  float near = camera.near_threshold();
  // Both counters step by fixed amounts per particle, so each particle's values depend only on its
  // index.
  std::uint32_t e = 0x320DB224u, g = 0x8B32A18Eu;
  for (int i = 0; i < count; ++i, e += 0x85B7671Fu, g += 0x380145F3u) {
    float pulse = 0.85f + 0.15f * std::sin(static_cast<float>(i) + 1.3f * time);
    // The cube root of a uniform value spreads the particles evenly through the ball rather than
    // crowding them near the centre.
    float rho = std::cbrt(orb_hash(e + 0xA6DB1096u)) * swarm.radius * pulse;
    float phi = kTurn * orb_hash(e + 0xD36D884Bu) + (0.3f + 0.5f * orb_hash(g)) * time;
    // acos(2u - 1) gives polar angles that cover the sphere evenly.
    float theta = std::acos(2.0f * orb_hash(e) - 1.0f);
    OrbPoint p = sphere_figure_point(swarm.centre, swarm.radius, turn, theta, phi, rho);
    float bright = clamp_or_low(p.brightness, 0.15f, 1.0f);
    Vec3 w = p.position;
    // The negated comparison also skips a NaN depth.
    if (!(camera.view_depth(w.x, w.y, w.z) > near)) continue;
    Camera::Projected s = camera.project_point(w.x, w.y, w.z);
    if (!finite(s)) continue;
    // to_i64 saturates, so huge screen coordinates still fail the bounds test below.
    std::int64_t px = to_i64(s.x), py = to_i64(s.y);
    if (px < 0 || px >= width || py < 0 || py >= height) continue;
    Rgb colour =
        pack_rgb(scaled(swarm.r, bright), scaled(swarm.g, bright), scaled(swarm.b, bright));
    // Particles brighter than 0.7 become two-pixel lines.
    float x1 = bright > 0.7f ? s.x + 1.0f : s.x;
    list.push_line(colour, s.depth, s.x, s.y, x1, s.y);
  }
}

}  // namespace kest::gfx
