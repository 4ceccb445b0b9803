/*
 * Lights colours for faces and mesh vertices. The banded functions start from ambient times the
 * packed base colour. For each light in range they add a band of how squarely the face meets it,
 * scaled by strength, attenuation and light colour, then clamp to bytes. The mesh-vertex functions
 * work on float channels: they mix a shadow colour with the base by ambient, then add soft-banded
 * lights, a rim term and a normal tint, capped at 1. light_color_banded_poly_points and
 * light_mesh_vertices run four points per vector, matching light_color_banded_poly and
 * light_mesh_vertex lane by lane.
 */
#include "gfx/lighting.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/lanes.hpp"

namespace kest::gfx {
namespace {

// Channels of a 0xRRGGBB word as floats from 0 to 255.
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
// A point on the light gets a zero direction, since delta is zero and d is floored.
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
  // With no lights, or a near-zero normal, the result is the ambient term alone.
  if (!lights.empty() && len >= 1e-6f) {
    Vec3 n = normal * (1.0f / len);
    for (const Light& light : lights) {
      // |n . (delta / d)| as one division: the hot loop of every lit face.
      Vec3 delta{light.x - point.x, light.y - point.y, light.z - point.z};
      float d = std::max(length(delta), 1e-6f);
      float att = light_attenuation(light, d);
      // Skips lights at or beyond their range, and NaN attenuation.
      if (!(att > 0.0f)) continue;
      // facing is |n . delta| / d, so a face is lit the same from either side. Example: ambient
      // 0.2, base red 200, one white light of strength 1, attenuation 1 and facing 0.7 gives toon
      // band 1, so red = 40 + 200 = 240.
      float k = band(std::fabs(dot(n, delta)) / d) * light.strength * att;
      acc[0] += k * c[0] * light.r;
      acc[1] += k * c[1] * light.g;
      acc[2] += k * c[2] * light.b;
    }
  }
  return pack_rgb(to_channel_255(acc[0]), to_channel_255(acc[1]), to_channel_255(acc[2]));
}

// Four points in the lanes of one vector: the same operations as the
// one-point functions in the same order, lane by lane, so each lane's result
// is the one-point result exactly (no fused multiply-add is formed: the
// build targets plain SSE2).

struct Vec4 {
  Float4 x, y, z;
};

[[gnu::always_inline]] inline Float4 splat(float v) { return Float4{} + v; }
[[gnu::always_inline]] inline Float4 sqrt4(Float4 v) { return __builtin_ia32_sqrtps(v); }
[[gnu::always_inline]] inline Float4 dot4(const Vec4& a, const Vec4& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// std::max(v, lo) and std::min(v, hi): a NaN v is kept by both.
[[gnu::always_inline]] inline Float4 abs4(Float4 v) {
  // Clearing the sign bit gives the absolute value, NaN lanes included.
  return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & 0x7FFFFFFF);
}
[[gnu::always_inline]] inline Float4 max4(Float4 v, float lo) { return v < lo ? splat(lo) : v; }
[[gnu::always_inline]] inline Float4 min4(Float4 v, float hi) { return hi < v ? splat(hi) : v; }

// Points first .. first + 3 of `points` (the last repeated past the end).
Vec4 gather(std::span<const Vec3> points, std::size_t first) {
  Vec4 out{};
  for (std::size_t lane = 0; lane < 4; ++lane) {
    // points must be non-empty; both callers return on zero points first. The repeated lanes are
    // computed but never stored.
    const Vec3& p = points[std::min(first + lane, points.size() - 1)];
    out.x[lane] = p.x;
    out.y[lane] = p.y;
    out.z[lane] = p.z;
  }
  return out;
}

// The light's direction-independent part for four points: delta, distance
// floored at 1e-6 and attenuation, as to_light and light_banded form them.
struct ToLight4 {
  Vec4 delta;
  Float4 d, att;
};
[[gnu::always_inline]] inline ToLight4 to_light4(const Light& light, const Vec4& p) {
  ToLight4 out;
  out.delta = {light.x - p.x, light.y - p.y, light.z - p.z};
  out.d = max4(sqrt4(dot4(out.delta, out.delta)), 1e-6f);
  // Forms light_attenuation lane by lane; the range test is per light, so it stays a scalar
  // branch.
  out.att = light.range <= 0.0f ? splat(1.0f) : max4(1.0f - out.d / light.range, 0.0f);
  return out;
}

// to_channel_255 of each lane without a branch: min(v, 255) truncated where
// v > 0, else 0 (NaN too).
[[gnu::always_inline]] inline Int4 channels_255(Float4 v) {
  // v > 0 yields all ones in true lanes and zero elsewhere. The AND therefore keeps min(v, 255) or
  // gives +0.0, and the conversion truncates like the scalar cast.
  const Float4 kept =
      reinterpret_cast<Float4>(reinterpret_cast<Int4>(min4(v, 255.0f)) & (v > 0.0f));
  return __builtin_convertvector(kept, Int4);
}

}  // namespace

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

Light make_light(double x, double y, double z, double r, double g, double b, double strength,
                 double range) {
  // Any channel above 1.5 marks the colour as 0 to 255, and all three are divided: (255, 128, 0)
  // becomes (1, about 0.502, 0), while (1, 0.5, 0) is kept.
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
  // Between 0.3 and 0.55, t runs from 0 to 1. The smoothstep 3t² - 2t³ is scaled onto 0.2 to 1,
  // meeting both flat parts: facing 0.425 gives t 0.5 and band 0.6.
  float t = (facing - 0.3f) * 4.0f;
  return (3.0f - 2.0f * t) * t * t * 0.8f + 0.2f;
}

float light_attenuation(const Light& light, float distance) {
  // A range of zero or less means no falloff. Otherwise the falloff is linear to 0 at the range:
  // range 10 at distance 4 gives 0.6, and anything past 10 gives 0.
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
  // A near-zero normal becomes zero, so every light sees facing 0 and still adds the lowest band,
  // 0.2.
  Vec3 n = len < 1e-8f ? Vec3{} : normal * (1.0f / len);
  float a = params.ambient;
  std::array<float, 3> acc{};
  // Ambient 0 gives the shadow colour, 1 gives the base colour, and values between mix the two.
  for (int c = 0; c < 3; ++c) acc[c] = (1.0f - a) * params.shadow[c] + a * base[c];
  std::array<float, 3> light_colour{};
  for (const Light& light : lights) {
    ToLight l = to_light(light, point);
    if (!(l.attenuation > 0.0f)) continue;
    // Unlike the banded functions, a back-facing light is clamped to facing 0 rather than
    // mirrored.
    float k = soft_band(std::max(dot(n, l.dir), 0.0f)) * light.strength * l.attenuation;
    light_colour = {light.r, light.g, light.b};
    for (int c = 0; c < 3; ++c) acc[c] += base[c] * light_colour[c] * k;
  }
  if (params.rim_strength > 0.0f) {
    Vec3 to_eye = eye - point;
    float eye_len = length(to_eye);
    Vec3 v = eye_len < 1e-8f ? Vec3{} : to_eye * (1.0f / eye_len);
    float rim = std::clamp(1.0f - std::max(dot(n, v), 0.0f), 0.0f, 1.0f);
    // Cubing keeps the rim thin: a surface at n . v = 0.5 gets 0.125 of rim_strength, and one seen
    // edge-on gets the full amount.
    float k = params.rim_strength * rim * rim * rim;
    for (int c = 0; c < 3; ++c) acc[c] += k * params.rim[c];
  }
  if (params.normal_tint) {
    std::array<float, 3> nc{n.x, n.y, n.z};
    // Each normal component is mapped from -1..1 onto 0..1 and adds at most 0.07 times (0.6 base +
    // 0.4).
    for (int c = 0; c < 3; ++c) acc[c] += (base[c] * 0.6f + 0.4f) * 0.07f * (nc[c] * 0.5f + 0.5f);
  }
  // Only the top is capped; no lower clamp is applied.
  for (float& v : acc) v = std::min(v, 1.0f);
  return acc;
}

}  // namespace kest::gfx

namespace kest::gfx {

void light_color_banded_poly_points(Rgb base, Vec3 normal, std::span<const Vec3> points,
                                    std::span<const Light> lights, float ambient,
                                    std::span<Rgb> out) {
  // Only as many points as both spans hold are lit. The normal and lit are worked out once for all
  // of them.
  std::size_t n_points = std::min(points.size(), out.size());
  if (n_points == 0) return;
  const std::array<float, 3> c = channels(base);
  const float len = length(normal);
  const bool lit = !lights.empty() && len >= 1e-6f;
  const Vec3 n = lit ? normal * (1.0f / len) : Vec3{};
  const Vec4 n4{splat(n.x), splat(n.y), splat(n.z)};
  for (std::size_t first = 0; first < n_points; first += 4) {
    Float4 acc[3] = {splat(ambient * c[0]), splat(ambient * c[1]), splat(ambient * c[2])};
    if (lit) {
      const Vec4 p = gather(points.first(n_points), first);
      for (const Light& light : lights) {
        ToLight4 l = to_light4(light, p);
        Float4 facing = abs4(dot4(n4, l.delta)) / l.d;
        Float4 k = min4(facing, 1.0f) * light.strength * l.att;
        // The mask does what continue does in the scalar loop: lanes out of range, or with NaN
        // attenuation, keep their sum.
        auto on = l.att > 0.0f;
        acc[0] = on ? acc[0] + k * c[0] * light.r : acc[0];
        acc[1] = on ? acc[1] + k * c[1] * light.g : acc[1];
        acc[2] = on ? acc[2] + k * c[2] * light.b : acc[2];
      }
    }
    const Int4 r = channels_255(acc[0]), g = channels_255(acc[1]), b = channels_255(acc[2]);
    const Int4 packed = (r << 16) | (g << 8) | b;
    // Lanes past the last point are dropped.
    for (std::size_t lane = 0; lane < 4 && first + lane < n_points; ++lane) {
      out[first + lane] = static_cast<Rgb>(packed[lane]);
    }
  }
}

void light_mesh_vertices(std::array<float, 3> base, std::span<const Vec3> normals,
                         std::span<const Vec3> points, Vec3 eye, std::span<const Light> lights,
                         const VertexLighting& params, std::span<std::array<float, 3>> out) {
  std::size_t n_points = std::min({points.size(), normals.size(), out.size()});
  if (n_points == 0) return;
  normals = normals.first(n_points);
  points = points.first(n_points);
  const float a = params.ambient;
  for (std::size_t first = 0; first < n_points; first += 4) {
    Vec4 n = gather(normals, first);
    const Vec4 p = gather(points, first);
    Float4 len = sqrt4(dot4(n, n));
    // A zero length gives an infinite inv, but flat selects zero for those lanes, matching the
    // scalar normal.
    Float4 inv = 1.0f / len;
    auto flat = len < 1e-8f;
    n = {flat ? Float4{} : n.x * inv, flat ? Float4{} : n.y * inv, flat ? Float4{} : n.z * inv};
    Float4 acc[3];
    for (int c = 0; c < 3; ++c) acc[c] = splat((1.0f - a) * params.shadow[c] + a * base[c]);
    for (const Light& light : lights) {
      ToLight4 l = to_light4(light, p);
      Vec4 dir{l.delta.x / l.d, l.delta.y / l.d, l.delta.z / l.d};
      Float4 facing = max4(dot4(n, dir), 0.0f);
      Float4 t = (facing - 0.3f) * 4.0f;
      Float4 band = (3.0f - 2.0f * t) * t * t * 0.8f + 0.2f;
      // Applying the > 0.55 select before the < 0.3 one reproduces soft_band's branches; the two
      // ranges never overlap.
      band = facing > 0.55f ? splat(1.0f) : band;
      band = facing < 0.3f ? splat(0.2f) : band;
      Float4 k = band * light.strength * l.att;
      auto on = l.att > 0.0f;
      const float colour[3] = {light.r, light.g, light.b};
      for (int c = 0; c < 3; ++c) acc[c] = on ? acc[c] + base[c] * colour[c] * k : acc[c];
    }
    if (params.rim_strength > 0.0f) {
      Vec4 to_eye{eye.x - p.x, eye.y - p.y, eye.z - p.z};
      Float4 eye_len = sqrt4(dot4(to_eye, to_eye));
      Float4 eye_inv = 1.0f / eye_len;
      auto none = eye_len < 1e-8f;
      Vec4 v{none ? Float4{} : to_eye.x * eye_inv, none ? Float4{} : to_eye.y * eye_inv,
             none ? Float4{} : to_eye.z * eye_inv};
      Float4 rim = 1.0f - max4(dot4(n, v), 0.0f);
      // Clamps to [0, 1] as std::clamp does in light_mesh_vertex.
      rim = rim < 0.0f ? splat(0.0f) : (1.0f < rim ? splat(1.0f) : rim);
      Float4 k = params.rim_strength * rim * rim * rim;
      for (int c = 0; c < 3; ++c) acc[c] = acc[c] + k * params.rim[c];
    }
    if (params.normal_tint) {
      const Float4 nc[3] = {n.x, n.y, n.z};
      for (int c = 0; c < 3; ++c) {
        acc[c] = acc[c] + (base[c] * 0.6f + 0.4f) * 0.07f * (nc[c] * 0.5f + 0.5f);
      }
    }
    for (std::size_t lane = 0; lane < 4 && first + lane < n_points; ++lane) {
      for (int c = 0; c < 3; ++c)
        out[first + lane][static_cast<std::size_t>(c)] = std::min(acc[c][lane], 1.0f);
    }
  }
}

}  // namespace kest::gfx
