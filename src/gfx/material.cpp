/*
 * Holds the Material property table and the per-vertex material shading. set_material_key finds a
 * key by a linear scan of kMaterialKeys and writes through that row's member pointer.
 * shade_polygon_lights normalises the normal and view, starts from ambient and emission, and
 * computes the Fresnel factor, roughness powers and iridescence tint once, as they do not depend
 * on the light. Per light it adds diffuse blended toward the subsurface colour near the
 * terminator, a specular and a clear-coat lobe, sheen and the tint. The sum is clamped at zero,
 * compressed when its luminance passes 1, and packed.
 */
#include "gfx/material.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

// One row per key; exactly one of the two members is set.
struct MaterialKey {
  std::string_view key;
  float Material::*number;
  std::uint32_t Material::*word;
};

// clang-format off
constexpr MaterialKey kMaterialKeys[] = {
    {"albedo", nullptr, &Material::albedo},
    {"roughness", &Material::roughness, nullptr},
    {"metallic", &Material::metallic, nullptr},
    {"emission", nullptr, &Material::emission},
    {"emission_strength", &Material::emission_strength, nullptr},
    {"specular", &Material::specular, nullptr},
    {"specular_tint", &Material::specular_tint, nullptr},
    {"subsurface", &Material::subsurface, nullptr},
    {"subsurface_color", nullptr, &Material::subsurface_color},
    {"clearcoat", &Material::clearcoat, nullptr},
    {"clearcoat_roughness", &Material::clearcoat_roughness, nullptr},
    {"transmission", &Material::transmission, nullptr},
    {"ior", &Material::ior, nullptr},
    {"iridescence", &Material::iridescence, nullptr},
    {"sheen", &Material::sheen, nullptr},
    {"anisotropy", &Material::anisotropy, nullptr},
    {"anisotropy_angle", &Material::anisotropy_angle, nullptr},
    {"toon_bands", nullptr, &Material::toon_bands},
    {"shadow_softness", &Material::shadow_softness, nullptr},
    {"outline_px", &Material::outline_px, nullptr},
    {"outline_color", nullptr, &Material::outline_color},
    {"highlight_color", nullptr, &Material::highlight_color},
};
// clang-format on

std::array<float, 3> unit_channels(std::uint32_t c) {
  // Red from bits 16-23, green 8-15, blue 0-7: 0xFFC8A0 gives 1, 0.784 and 0.627.
  return {static_cast<float>((c >> 16) & 0xFF) / 255.0f,
          static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f};
}

Vec3 normalised_or(Vec3 v, float min_length, Vec3 fallback) {
  float len = length(v);
  // Shorter vectors, zero included, take the fallback rather than being divided by a tiny length.
  return len < min_length ? fallback : v * (1.0f / len);
}

// The GGX-like lobe, limited to 0..1.
float lobe(float alpha, float n_dot_h) {
  float k = n_dot_h * n_dot_h * (alpha - 1.0f) + 1.0f;
  // At n_dot_h = 1, k equals alpha and the value is about 3/π ≈ 0.955; toward n_dot_h = 0 it falls
  // to about 3 alpha² / π. The 1e-6 keeps the denominator above zero.
  float v = 3.0f * alpha * alpha / (std::numbers::pi_v<float> * k * k + 1e-6f);
  return std::clamp(v, 0.0f, 1.0f);
}

float hard_edge(float v) {
  float s = std::clamp((v - 0.38f) / 0.44f, 0.0f, 1.0f);
  // A smoothstep from 0.38 to 0.82: 0.38 or less gives 0, 0.82 or more gives 1, and 0.6 gives 0.5.
  return (3.0f - 2.0f * s) * s * s;
}

}  // namespace

bool set_material_key(Material& material, std::string_view key, double value) {
  for (const MaterialKey& row : kMaterialKeys) {
    if (row.key != key) continue;
    if (row.number) {
      material.*row.number = static_cast<float>(value);
    } else {
      material.*row.word = to_u32(value);
    }
    // The first matching row wins and the table's keys are distinct.
    return true;
  }
  return false;
}

Rgb shade_polygon_lights(const Material& m, Vec3 normal, Vec3 view, Vec3 point,
                         std::span<const Light> lights, float ambient) {
  constexpr Vec3 kForward{0, 0, 1};
  Vec3 n = normalised_or(normal, 1e-7f, kForward);
  Vec3 v = normalised_or(view, 1e-7f, kForward);
  // The absolute value shades back faces like front faces; the floor keeps nv above zero.
  float nv = std::clamp(std::fabs(dot(n, v)), 0.0001f, 1.0f);
  std::array<float, 3> b = unit_channels(m.albedo);
  std::array<float, 3> acc{ambient * b[0], ambient * b[1], ambient * b[2]};
  if (m.emission_strength > 0.0f) {
    std::array<float, 3> e = unit_channels(m.emission);
    for (int c = 0; c < 3; ++c) acc[c] += e[c] * m.emission_strength;
  }
  // metallic 0 gives 0.08 × specular (0.0032 at the default 0.04); metallic 1 gives b[0].
  float f0 = std::clamp((b[0] - 0.08f * m.specular) * m.metallic + 0.08f * m.specular, 0.0f, 1.0f);
  float grazing = std::clamp(1.0f - nv, 0.0f, 1.0f);
  float fresnel = f0 + (1.0f - f0) * std::pow(grazing, 5.0f);
  // Roughness to the fourth with a floor of 0.01: the default 0.8 gives 0.4096.
  float alpha = std::pow(std::max(m.roughness, 0.01f), 4.0f);
  float beta = std::pow(std::max(m.clearcoat_roughness, 0.01f), 4.0f);
  std::array<float, 3> irid{};
  if (m.iridescence > 0.0f) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // theta covers two turns as nv goes from 0 to 1; the three channels are one third of a turn
    // apart, each in 0..iridescence.
    float theta = 4.0f * kPi * nv;
    irid = {(std::cos(theta) * 0.5f + 0.5f) * m.iridescence,
            (std::cos(theta + 2.0f * kPi / 3.0f) * 0.5f + 0.5f) * m.iridescence,
            (std::cos(theta + 4.0f * kPi / 3.0f) * 0.5f + 0.5f) * m.iridescence};
  }
  std::array<float, 3> sub = unit_channels(m.subsurface_color);
  for (const Light& light : lights) {
    Vec3 delta{light.x - point.x, light.y - point.y, light.z - point.z};
    // The floor keeps the division below finite when a light sits on the point.
    float d = std::max(length(delta), 1e-6f);
    float att = light_attenuation(light, d);
    // Also skips a NaN attenuation.
    if (!(att > 0.0f)) continue;
    Vec3 l{delta.x / d, delta.y / d, delta.z / d};
    float n_dot_l = std::fabs(dot(n, l));
    std::array<float, 3> diffuse = b;
    if (m.subsurface > 0.0f) {
      // w is 0 at n_dot_l = 0.3 and about 1 at 0: n_dot_l = 0.15 gives about 0.5 × subsurface.
      float w = std::clamp((0.3f - n_dot_l) * 3.33f, 0.0f, 1.0f) * m.subsurface;
      for (int c = 0; c < 3; ++c) diffuse[c] = b[c] + (sub[c] - b[c]) * w;
    }
    // When view and light point opposite ways the half vector falls back to forward.
    Vec3 h = normalised_or(v + l, 1e-7f, kForward);
    float n_dot_h = std::clamp(dot(n, h), 0.0f, 1.0f);
    float highlight = lobe(alpha, n_dot_h);
    if (m.toon_bands != 0) highlight = hard_edge(highlight);
    highlight *= fresnel;
    // Unlike the specular highlight, the coat is always hard-edged and is weighted by neither
    // Fresnel nor albedo.
    float coat = hard_edge(lobe(beta, n_dot_h)) * m.clearcoat;
    float sheen = 0.0f;
    if (m.sheen > 0.0f) {
      float g = 1.0f - n_dot_l;
      sheen = g * g * g * m.sheen;
    }
    std::array<float, 3> colour{light.r, light.g, light.b};
    float k = att * light.strength;
    for (int c = 0; c < 3; ++c) {
      acc[c] += colour[c] * k *
                (sheen * b[c] + coat + n_dot_l * diffuse[c] + highlight * (1.0f - m.specular_tint) +
                 highlight * b[c] * m.specular_tint + irid[c]);
    }
  }
  for (float& c : acc) c = std::max(c, 0.0f);
  float y = 0.2126f * acc[0] + 0.7152f * acc[1] + 0.0722f * acc[2];
  if (y > 1.0f) {
    // The colour is scaled so its luminance becomes 1 - exp(-0.82 y), keeping channel ratios: y =
    // 2 gives a scale of about 0.403.
    float scale = (1.0f - std::exp(-0.82f * y)) / std::max(y, 1e-6f);
    for (float& c : acc) c *= scale;
  }
  auto channel = [](float c) {
    // max() above keeps c >= 0; NaN (from NaN inputs) gives 0.
    float v = std::min(c, 1.0f) * 255.0f;
    // Truncation: channels of 1 or more give 255.
    return v > 0.0f ? static_cast<std::uint32_t>(v) : 0u;
  };
  return pack_rgb(channel(acc[0]), channel(acc[1]), channel(acc[2]));
}

}  // namespace kest::gfx
