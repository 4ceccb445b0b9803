// The optional surface material of lit 3-D polygons and triangles: 22 named
// properties (colours as packed words, the rest floats) and the shading that
// reads them: diffuse with subsurface, a specular and a clear-coat lobe with
// hard edges, sheen, iridescence and luminance compression.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/colour.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

struct Material {
  std::uint32_t albedo = 0xFFFFFF;
  float roughness = 0.8f;
  float metallic = 0.0f;
  std::uint32_t emission = 0x000000;
  float emission_strength = 0.0f;
  float specular = 0.04f;
  float specular_tint = 0.0f;
  float subsurface = 0.0f;
  std::uint32_t subsurface_color = 0xFFC8A0;
  float clearcoat = 0.0f;
  float clearcoat_roughness = 0.03f;
  float transmission = 0.0f;  // stored only
  float ior = 1.5f;           // stored only
  float iridescence = 0.0f;
  float sheen = 0.0f;
  float anisotropy = 0.0f;                   // stored only
  float anisotropy_angle = 0.0f;             // stored only
  std::uint32_t toon_bands = 3;              // not 0: the highlight gets a hard edge
  float shadow_softness = 0.04f;             // stored only
  float outline_px = 0.0f;                   // stored only
  std::uint32_t outline_color = 0x000000;    // stored only
  std::uint32_t highlight_color = 0xFFFFFF;  // stored only
};

// Sets the property named by `key` (exact match): colour keys and
// "toon_bands" take the value truncated and limited to 0..4294967295, the
// others the value as a float. False for a key outside the table.
bool set_material_key(Material& material, std::string_view key, double value);

// The material shading of one vertex: `view` points toward the viewer, both
// vectors any length.
Rgb shade_polygon_lights(const Material& material, Vec3 normal, Vec3 view, Vec3 point,
                         std::span<const Light> lights, float ambient);

}  // namespace kest::gfx
