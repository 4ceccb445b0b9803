// Depth fog of 3-D lines, faces and glows: colours blend toward the fog
// colour from `start` to `end` in view depth (the depth of
// Camera::project_point). Fog is off while end <= 0 or end <= start.
#pragma once

#include "gfx/colour.hpp"

namespace kest::gfx {

struct Fog {
  Rgb colour = 0;
  float start = 0;
  float end = 0;

  bool on() const { return end > 0.0f && end - start > 0.0f; }
};

// `set_fog`: channels limited to 0..255 and truncated, start and end as given.
Fog make_fog(double r, double g, double b, float start, float end);

// 0 (no fog) .. 1 (all fog) at `depth`; 0 while fog is off.
float fog_factor(const Fog& fog, float depth);

// The colour moved toward the fog colour by the factor at `depth`, each
// channel truncated.
Rgb apply_depth_fog(const Fog& fog, Rgb colour, float depth);

}  // namespace kest::gfx
