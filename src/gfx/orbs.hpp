// Decorative sphere figures drawn as 3-D lines: the spiral shell of
// `orb_shell` and the pulsing particle swarm of `orb_particles`. Both place
// points with one sphere-figure formula (polar angle, azimuth and distance,
// turned about the vertical axis and then tilted about x) and shade them
// darker on the far side. Nothing here is random: the swarm comes from a
// fixed integer hash, so equal arguments draw equal dots.
#pragma once

#include <cstdint>

#include "gfx/draw_list.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

// The turn about the vertical axis (A) and the tilt about x (B), as sines
// and cosines.
struct SphereTurn {
  float cos_a = 1, sin_a = 0, cos_b = 1, sin_b = 0;
  static SphereTurn of(float turn, float tilt);
};

struct OrbPoint {
  Vec3 position;
  float brightness;  // 0.5 - 0.5 z / radius, not yet limited
};

// The sphere-figure point at polar angle theta, azimuth phi and distance rho
// from the centre of a sphere of the given radius (the radius only scales
// the brightness; a radius within 1e-5 of 0 gives brightness 0.5).
OrbPoint sphere_figure_point(Vec3 centre, float radius, const SphereTurn& turn, float theta,
                             float phi, float rho);

// The swarm's hash of a 32-bit word, a value in [0, 1).
float orb_hash(std::uint32_t x);

struct OrbShell {
  Vec3 centre{0, 0, 0};
  float radius = 1;
  float yaw = 0, tilt = 0;
  int count = 10;                   // spirals per direction, limited to 1..48 here
  float r = 230, g = 230, b = 235;  // each 0..255
};
// The point at t (0 = the pole, 1 = the other pole) of the spiral from
// azimuth a turning in direction k (+1 or -1), brightness limited to 0..1.
OrbPoint orb_shell_point(const OrbShell& orb, float a, float k, float t);
// 2 x count spirals of 96 near-clipped segments each, pushed at their mean
// depth, coloured by the mean brightness of their ends.
void draw_orb_shell(DrawList& list, const Camera& camera, const OrbShell& orb);

struct OrbParticles {
  Vec3 centre{0, 0, 0};
  float radius = 1;
  int count = 160;  // limited to 1..4000 here
  float time = 0;
  float r = 255, g = 255, b = 255;  // each 0..255
};
// One dot per particle whose point lies in front of the near plane and
// projects inside a width x height frame: a two-pixel line when bright, a
// one-point line otherwise.
void draw_orb_particles(DrawList& list, const Camera& camera, int width, int height,
                        const OrbParticles& swarm);

}  // namespace kest::gfx
