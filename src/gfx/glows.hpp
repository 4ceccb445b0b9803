// Ground glows: additive, vertex-coloured fans that fake light in the 3-D
// scene, a cone from a light down to the floor (`light_beam`) and a disc on
// the floor (`light_pool`). Both fade with the fog instead of taking its
// colour, push with additive blend at alpha 1, and afterwards hand the list
// back the global alpha and blend.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/draw_list.hpp"
#include "gfx/fog.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

// The list state a glow restores when it drew.
struct GlobalBlend {
  float alpha = 1;
  std::uint8_t blend = 0;
};

// Colour channels as 0..1 factors (any size). Returns false when nothing
// was drawn (radius <= 0.01 or faded intensity <= 0.004).
bool draw_light_beam_3d(DrawList& list, const Camera& camera, const Fog& fog, GlobalBlend global,
                        std::array<float, 3> colour, Vec3 apex, float floor_y, float radius,
                        float intensity);
bool draw_light_pool_3d(DrawList& list, const Camera& camera, const Fog& fog, GlobalBlend global,
                        std::array<float, 3> colour, Vec3 centre, float radius, float intensity);

}  // namespace kest::gfx
