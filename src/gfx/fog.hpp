// Depth fog of 3-D lines, faces and glows: colours blend toward the fog
// colour from `start` to `end` in view depth (the depth of
// Camera::project_point). Fog is off while end <= 0 or end <= start.
#pragma once

#include <cstdint>

#include "gfx/colour.hpp"
#include "gfx/numeric.hpp"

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
inline float fog_factor(const Fog& fog, float depth) {
  if (!fog.on()) return 0.0f;
  return clamp_or_low((depth - fog.start) / (fog.end - fog.start), 0.0f, 1.0f);
}

// The colour moved toward the fog colour by the factor at `depth`, each
// channel truncated. Inline: every vertex of a 3-D push is fogged.
inline Rgb apply_depth_fog(const Fog& fog, Rgb colour, float depth) {
  float f = fog_factor(fog, depth);
  if (!(f > 0.0f)) return colour;
  auto mix = [f](std::uint32_t c, std::uint32_t to) {
    float v = static_cast<float>(c) + (static_cast<float>(to) - static_cast<float>(c)) * f;
    return static_cast<std::uint32_t>(clamp_or_low(v, 0.0f, 255.0f));
  };
  return pack_rgb(mix((colour >> 16) & 0xFF, (fog.colour >> 16) & 0xFF),
                  mix((colour >> 8) & 0xFF, (fog.colour >> 8) & 0xFF),
                  mix(colour & 0xFF, fog.colour & 0xFF));
}

}  // namespace kest::gfx
