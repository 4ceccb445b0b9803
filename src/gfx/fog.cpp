#include "gfx/fog.hpp"

#include <algorithm>

#include "gfx/numeric.hpp"

namespace kest::gfx {

Fog make_fog(double r, double g, double b, float start, float end) {
  return {pack_rgb(to_channel(r), to_channel(g), to_channel(b)), start, end};
}

float fog_factor(const Fog& fog, float depth) {
  if (!fog.on()) return 0.0f;
  return clamp_or_low((depth - fog.start) / (fog.end - fog.start), 0.0f, 1.0f);
}

Rgb apply_depth_fog(const Fog& fog, Rgb colour, float depth) {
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
