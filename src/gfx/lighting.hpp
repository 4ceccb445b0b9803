// Lighting of 3-D geometry on the CPU before it reaches the draw list: the
// scene's point lights and the three light-list shadings (toon bands per
// face, smooth facing per polygon vertex, soft bands with rim and tint per
// mesh vertex). All arithmetic is 32-bit float; the functions are pure.
#pragma once

#include <array>
#include <span>

#include "gfx/colour.hpp"

namespace kest::gfx {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec3 v);

// A point light: position, colour factors (normally 0..1), strength, and the
// range at which it fades out (<= 0: no fall-off).
struct Light {
  float x = 0, y = 0, z = 0;
  float r = 1, g = 1, b = 1;
  float strength = 1;
  float range = 0;
};

// `add_light`'s colour rule: any channel above 1.5 means a 0..255 scale.
Light make_light(double x, double y, double z, double r, double g, double b, double strength,
                 double range);

// The band of the toon shading for a facing: 0.08 below 0.25, 0.5 below
// 0.6, else 1.
float toon_band(float facing);
// The lit-mesh band: 0.2 below 0.3, 1 above 0.55, smooth in between.
float soft_band(float facing);

// 1 without range, else max(1 - d / range, 0).
float light_attenuation(const Light& light, float distance);

// What the lit-mesh vertex shading reads besides the lights.
struct VertexLighting {
  float ambient = 0.15f;
  std::array<float, 3> shadow{0.1f, 0.13f, 0.3f};
  float rim_strength = 0.6f;
  std::array<float, 3> rim{0.45f, 0.85f, 1.0f};
  bool normal_tint = true;
};

// Three toon bands of the absolute facing (0.08 / 0.5 / 1.0) per light.
Rgb light_color_banded(Rgb base, Vec3 normal, Vec3 point, std::span<const Light> lights,
                       float ambient);
// The same with the smooth facing min(|n.l|, 1).
Rgb light_color_banded_poly(Rgb base, Vec3 normal, Vec3 point, std::span<const Light> lights,
                            float ambient);
// One-sided soft band, rim light toward the eye and normal tint; channels
// 0..1 in, at most 1 out.
std::array<float, 3> light_mesh_vertex(std::array<float, 3> base, Vec3 normal, Vec3 point, Vec3 eye,
                                       std::span<const Light> lights, const VertexLighting& params);

// The same functions for many points at once, four to a vector, each result
// equal to the one-point function's bit for bit. `out` has room for every
// point (and normal, for the mesh vertices).
void light_color_banded_poly_points(Rgb base, Vec3 normal, std::span<const Vec3> points,
                                    std::span<const Light> lights, float ambient,
                                    std::span<Rgb> out);
void light_mesh_vertices(std::array<float, 3> base, std::span<const Vec3> normals,
                         std::span<const Vec3> points, Vec3 eye, std::span<const Light> lights,
                         const VertexLighting& params, std::span<std::array<float, 3>> out);

}  // namespace kest::gfx
