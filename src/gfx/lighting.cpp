#include "gfx/lighting.hpp"

#include <algorithm>
#include <cmath>

namespace kest::gfx {
namespace {

std::array<float, 3> channels(Rgb c) {
  return {static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
          static_cast<float>(c & 0xFF)};
}

// min(v, 255) truncated, negative and NaN giving 0.
std::uint32_t to_channel_255(float v) {
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint32_t>(std::min(v, 255.0f));
}

// Direction and distance from a point to a light (distance floored at 1e-6).
struct ToLight {
  Vec3 dir;
  float attenuation;
};
ToLight to_light(const Light& light, Vec3 point) {
  Vec3 delta{light.x - point.x, light.y - point.y, light.z - point.z};
  float d = std::max(length(delta), 1e-6f);
  return {Vec3{delta.x / d, delta.y / d, delta.z / d}, light_attenuation(light, d)};
}

template <typename Band>
Rgb light_banded(Rgb base, Vec3 normal, Vec3 point, std::span<const Light> lights, float ambient,
                 Band band) {
  std::array<float, 3> c = channels(base);
  std::array<float, 3> acc{ambient * c[0], ambient * c[1], ambient * c[2]};
  float len = length(normal);
  if (!lights.empty() && len >= 1e-6f) {
    Vec3 n = normal * (1.0f / len);
    for (const Light& light : lights) {
      // |n . (delta / d)| as one division: the hot loop of every lit face.
      Vec3 delta{light.x - point.x, light.y - point.y, light.z - point.z};
      float d = std::max(length(delta), 1e-6f);
      float att = light_attenuation(light, d);
      if (!(att > 0.0f)) continue;
      float k = band(std::fabs(dot(n, delta)) / d) * light.strength * att;
      acc[0] += k * c[0] * light.r;
      acc[1] += k * c[1] * light.g;
      acc[2] += k * c[2] * light.b;
    }
  }
  return pack_rgb(to_channel_255(acc[0]), to_channel_255(acc[1]), to_channel_255(acc[2]));
}

}  // namespace

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

Light make_light(double x, double y, double z, double r, double g, double b, double strength,
                 double range) {
  if (r > 1.5 || g > 1.5 || b > 1.5) {
    r /= 255.0;
    g /= 255.0;
    b /= 255.0;
  }
  auto f = [](double v) { return static_cast<float>(v); };
  return {f(x), f(y), f(z), f(r), f(g), f(b), f(strength), f(range)};
}

float toon_band(float facing) { return facing < 0.25f ? 0.08f : (facing < 0.6f ? 0.5f : 1.0f); }

float soft_band(float facing) {
  if (facing < 0.3f) return 0.2f;
  if (facing > 0.55f) return 1.0f;
  float t = (facing - 0.3f) * 4.0f;
  return (3.0f - 2.0f * t) * t * t * 0.8f + 0.2f;
}

float light_attenuation(const Light& light, float distance) {
  if (light.range <= 0.0f) return 1.0f;
  return std::max(1.0f - distance / light.range, 0.0f);
}

Rgb light_color_banded(Rgb base, Vec3 normal, Vec3 point, std::span<const Light> lights,
                       float ambient) {
  return light_banded(base, normal, point, lights, ambient, toon_band);
}

Rgb light_color_banded_poly(Rgb base, Vec3 normal, Vec3 point, std::span<const Light> lights,
                            float ambient) {
  return light_banded(base, normal, point, lights, ambient,
                      [](float facing) { return std::min(facing, 1.0f); });
}

std::array<float, 3> light_mesh_vertex(std::array<float, 3> base, Vec3 normal, Vec3 point, Vec3 eye,
                                       std::span<const Light> lights,
                                       const VertexLighting& params) {
  float len = length(normal);
  Vec3 n = len < 1e-8f ? Vec3{} : normal * (1.0f / len);
  float a = params.ambient;
  std::array<float, 3> acc{};
  for (int c = 0; c < 3; ++c) acc[c] = (1.0f - a) * params.shadow[c] + a * base[c];
  std::array<float, 3> light_colour{};
  for (const Light& light : lights) {
    ToLight l = to_light(light, point);
    if (!(l.attenuation > 0.0f)) continue;
    float k = soft_band(std::max(dot(n, l.dir), 0.0f)) * light.strength * l.attenuation;
    light_colour = {light.r, light.g, light.b};
    for (int c = 0; c < 3; ++c) acc[c] += base[c] * light_colour[c] * k;
  }
  if (params.rim_strength > 0.0f) {
    Vec3 to_eye = eye - point;
    float eye_len = length(to_eye);
    Vec3 v = eye_len < 1e-8f ? Vec3{} : to_eye * (1.0f / eye_len);
    float rim = std::clamp(1.0f - std::max(dot(n, v), 0.0f), 0.0f, 1.0f);
    float k = params.rim_strength * rim * rim * rim;
    for (int c = 0; c < 3; ++c) acc[c] += k * params.rim[c];
  }
  if (params.normal_tint) {
    std::array<float, 3> nc{n.x, n.y, n.z};
    for (int c = 0; c < 3; ++c) acc[c] += (base[c] * 0.6f + 0.4f) * 0.07f * (nc[c] * 0.5f + 0.5f);
  }
  for (float& v : acc) v = std::min(v, 1.0f);
  return acc;
}

}  // namespace kest::gfx
