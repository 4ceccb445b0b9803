// The light-list shadings and the material model: band edges, attenuation,
// two-sided versus one-sided facing, ambient-only results, the luminance
// compression and the material keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gfx/lighting.hpp"
#include "gfx/material.hpp"

namespace kest::gfx {
namespace {

constexpr Vec3 kUp{0, 0, 1};
constexpr Vec3 kOrigin{0, 0, 0};
constexpr Rgb kBase = 0xC86432;  // 200, 100, 50

TEST(Lighting, BandEdges) {
  struct Row {
    float facing, toon, soft;
  } rows[] = {
      {0.0f, 0.08f, 0.2f},   {0.2499f, 0.08f, 0.2f}, {0.25f, 0.5f, 0.2f}, {0.3f, 0.5f, 0.2f},
      {0.5999f, 0.5f, 1.0f}, {0.55f, 0.5f, 1.0f},    {0.6f, 1.0f, 1.0f},  {1.0f, 1.0f, 1.0f},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(toon_band(row.facing), row.toon) << row.facing;
    EXPECT_NEAR(soft_band(row.facing), row.soft, 1e-6f) << row.facing;
  }
  // The soft band is continuous and rises through the middle.
  EXPECT_NEAR(soft_band(0.425f), 0.6f, 1e-6f);
}

TEST(Lighting, BandedFacingAndAmbient) {
  // A light at (4, 0, 3) over the origin faces an up normal by exactly 0.6.
  std::vector<Light> lights{Light{4, 0, 3, 1, 1, 1, 1, 0}};
  EXPECT_EQ(light_color_banded(kBase, kUp, kOrigin, lights, 0.0f), kBase);
  // Both sides of a face are lit alike.
  EXPECT_EQ(light_color_banded(kBase, Vec3{0, 0, -2}, kOrigin, lights, 0.0f), kBase);
  // The smooth variant uses the facing itself.
  EXPECT_EQ(light_color_banded_poly(kBase, kUp, kOrigin, lights, 0.0f), pack_rgb(120, 60, 30));
  // No lights: the ambient share, truncated per channel.
  EXPECT_EQ(light_color_banded(kBase, kUp, kOrigin, {}, 0.15f), pack_rgb(30, 15, 7));
  // A degenerate normal also leaves only the ambient share.
  EXPECT_EQ(light_color_banded_poly(kBase, Vec3{}, kOrigin, lights, 0.5f), pack_rgb(100, 50, 25));
  // Channels saturate at 255.
  std::vector<Light> bright{Light{0, 0, 5, 1, 1, 1, 4, 0}};
  EXPECT_EQ(light_color_banded(kBase, kUp, kOrigin, bright, 0.0f), 0xFFFFC8u);
}

TEST(Lighting, Attenuation) {
  Light ranged{0, 0, 10, 1, 1, 1, 1, 10};
  EXPECT_EQ(light_attenuation(ranged, 10.0f), 0.0f);
  EXPECT_EQ(light_attenuation(ranged, 5.0f), 0.5f);
  EXPECT_EQ(light_attenuation(Light{}, 1e9f), 1.0f);
  std::vector<Light> at_range{ranged};
  EXPECT_EQ(light_color_banded(kBase, kUp, kOrigin, at_range, 0.0f), 0u);
  std::vector<Light> unranged{Light{0, 0, 1000, 1, 1, 1, 1, 0}};
  EXPECT_EQ(light_color_banded(kBase, kUp, kOrigin, unranged, 0.0f), kBase);
}

TEST(Lighting, MakeLightScalesOnlyAboveOnePointFive) {
  Light a = make_light(0, 0, 0, 255, 128, 0, 1, 0);
  EXPECT_FLOAT_EQ(a.r, 1.0f);
  EXPECT_NEAR(a.g, 0.50196f, 1e-5f);
  EXPECT_EQ(a.b, 0.0f);
  Light b = make_light(0, 0, 0, 1.5, 0.2, 0.2, 1, 0);
  EXPECT_FLOAT_EQ(b.r, 1.5f);
  EXPECT_FLOAT_EQ(b.g, 0.2f);
  Light c = make_light(0, 0, 0, 2, 0, 0, 1, 0);
  EXPECT_FLOAT_EQ(c.r, 2.0f / 255.0f);
}

TEST(Lighting, MeshVertexIsOneSidedWithRimAndTint) {
  VertexLighting params;
  params.ambient = 0.0f;
  params.shadow = {0, 0, 0};
  params.rim_strength = 0.0f;
  params.normal_tint = false;
  std::vector<Light> lights{Light{0, 0, 5, 1, 1, 1, 1, 0}};
  std::array<float, 3> base{0.5f, 0.25f, 1.0f};
  auto lit = light_mesh_vertex(base, kUp, kOrigin, Vec3{0, 0, 10}, lights, params);
  EXPECT_FLOAT_EQ(lit[0], 0.5f);
  EXPECT_FLOAT_EQ(lit[1], 0.25f);
  EXPECT_FLOAT_EQ(lit[2], 1.0f);
  auto away = light_mesh_vertex(base, Vec3{0, 0, -1}, kOrigin, Vec3{0, 0, 10}, lights, params);
  EXPECT_FLOAT_EQ(away[0], 0.1f);  // facing 0 gives band 0.2

  // Ambient pulls the unlit share toward the shadow colour.
  params.ambient = 0.25f;
  params.shadow = {0.4f, 0.0f, 0.0f};
  auto unlit = light_mesh_vertex(base, kUp, kOrigin, Vec3{0, 0, 10}, {}, params);
  EXPECT_FLOAT_EQ(unlit[0], 0.75f * 0.4f + 0.25f * 0.5f);

  // Rim: a face seen edge-on gets the full rim colour; the tint adds by normal.
  params = VertexLighting{};
  params.ambient = 0.0f;
  params.shadow = {0, 0, 0};
  params.rim_strength = 0.5f;
  params.rim = {1, 0, 0};
  params.normal_tint = false;
  auto rim = light_mesh_vertex({0, 0, 0}, kUp, kOrigin, Vec3{10, 0, 0}, {}, params);
  EXPECT_FLOAT_EQ(rim[0], 0.5f);
  params.rim_strength = 0.0f;
  params.normal_tint = true;
  auto tint = light_mesh_vertex({0, 0, 0}, kUp, kOrigin, Vec3{}, {}, params);
  EXPECT_FLOAT_EQ(tint[0], 0.4f * 0.07f * 0.5f);
  EXPECT_FLOAT_EQ(tint[2], 0.4f * 0.07f * 1.0f);
}

TEST(Material, KeysAndConversions) {
  Material m;
  EXPECT_TRUE(set_material_key(m, "roughness", 0.2));
  EXPECT_FLOAT_EQ(m.roughness, 0.2f);
  EXPECT_FLOAT_EQ(m.metallic, 0.0f);
  EXPECT_FALSE(set_material_key(m, "Roughness", 0.9));
  EXPECT_FLOAT_EQ(m.roughness, 0.2f);
  EXPECT_TRUE(set_material_key(m, "albedo", -5));
  EXPECT_EQ(m.albedo, 0u);
  EXPECT_TRUE(set_material_key(m, "albedo", 1e12));
  EXPECT_EQ(m.albedo, 0xFFFFFFFFu);
  EXPECT_TRUE(set_material_key(m, "toon_bands", 7.9));
  EXPECT_EQ(m.toon_bands, 7u);
  EXPECT_TRUE(set_material_key(m, "highlight_color", 16711680));
  EXPECT_EQ(m.highlight_color, 0xFF0000u);
}

TEST(Material, LuminanceIsCompressedNotClipped) {
  Material white;  // albedo white; no lights, ambient 2: luminance 2
  Rgb out = shade_polygon_lights(white, kUp, kUp, kOrigin, {}, 2.0f);
  float scale = (1.0f - std::exp(-1.64f)) / 2.0f;
  auto expected = static_cast<std::uint32_t>(std::min(2.0f * scale, 1.0f) * 255.0f);
  EXPECT_EQ(expected, 205u);
  EXPECT_EQ(out, pack_rgb(expected, expected, expected));
  // Below luminance 1 nothing is compressed.
  EXPECT_EQ(shade_polygon_lights(white, kUp, kUp, kOrigin, {}, 0.5f), pack_rgb(127, 127, 127));
}

TEST(Material, DiffuseEmissionAndHighlights) {
  Material m;
  m.albedo = 0x804020;
  m.specular = 0.0f;  // no highlight: pure diffuse
  std::vector<Light> lights{Light{0, 0, 5, 1, 1, 1, 1, 0}};
  // Light and viewer straight above: n.l = 1, the albedo comes back.
  EXPECT_EQ(shade_polygon_lights(m, kUp, kUp, kOrigin, lights, 0.0f), 0x804020u);
  m.emission = 0x0000FF;
  m.emission_strength = 0.5f;
  Rgb emitted = shade_polygon_lights(m, kUp, kUp, kOrigin, {}, 0.0f);
  EXPECT_EQ(emitted, pack_rgb(0, 0, 127));
  // A glossy clear coat seen along the mirror direction brightens the face.
  Material coat;
  coat.albedo = 0x202020;
  coat.clearcoat = 1.0f;
  coat.clearcoat_roughness = 0.3f;  // the default lobe is too narrow to show here
  Rgb plain = shade_polygon_lights(Material{.albedo = 0x202020}, kUp, kUp, kOrigin, lights, 0.0f);
  Rgb shiny = shade_polygon_lights(coat, kUp, kUp, kOrigin, lights, 0.0f);
  EXPECT_GT(shiny & 0xFF, plain & 0xFF);
  // Degenerate normal and view vectors fall back to +z and stay finite.
  EXPECT_EQ(shade_polygon_lights(m, Vec3{}, Vec3{}, kOrigin, lights, 0.0f),
            shade_polygon_lights(m, kUp, kUp, kOrigin, lights, 0.0f));
}

// The many-point shadings give each point exactly what the one-point ones
// give: random points, normals and lights, plus the awkward cases (a point
// on a light, zero and NaN normals, lights past their range, a point on
// the eye, negative ambient), for every count of points from 1 to 9 so
// that partly filled vectors are covered.
struct ManyPointCase {
  std::vector<Vec3> points, normals;
  std::vector<Light> lights;
  Vec3 eye;
};

ManyPointCase many_point_case(unsigned seed, std::size_t count) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-6.0f, 6.0f);
  ManyPointCase c;
  for (std::size_t i = 0; i < count; ++i) {
    c.points.push_back({u(gen), u(gen), u(gen)});
    c.normals.push_back({u(gen), u(gen), u(gen)});
  }
  c.lights = {Light{4, -4, 4, 1.0f, 0.94f, 0.86f, 1.1f, 0},
              Light{-4, -3, -3, 0.31f, 0.47f, 1.0f, 0.8f, 20}, Light{0, -6, 0, 1, 1, 1, 0.5f, 0},
              Light{5, -1, -5, 1.0f, 0.47f, 0.24f, 0.7f, 3}};
  c.eye = {u(gen), u(gen), u(gen)};
  if (count > 1) c.points[1] = {4, -4, 4};  // on the first light
  if (count > 2) c.normals[2] = {};
  if (count > 3) c.normals[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 1};
  if (count > 4) c.points[4] = c.eye;
  if (count > 5) c.normals[5] = {0, 1e-9f, 0};
  return c;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Lighting, ManyPointsMatchOnePoint) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    for (std::size_t count = 1; count <= 9; ++count) {
      ManyPointCase c = many_point_case(seed, count);
      for (float ambient : {0.2f, -0.3f}) {
        std::vector<Rgb> poly(count);
        light_color_banded_poly_points(kBase, c.normals[0], c.points, c.lights, ambient, poly);
        for (std::size_t i = 0; i < count; ++i) {
          EXPECT_EQ(poly[i],
                    light_color_banded_poly(kBase, c.normals[0], c.points[i], c.lights, ambient))
              << seed << " " << count << " " << i;
        }
      }
      for (int variant = 0; variant < 3; ++variant) {
        VertexLighting params;
        params.ambient = variant == 2 ? -0.1f : 0.2f;
        params.normal_tint = variant != 1;
        params.rim_strength = variant == 1 ? 0.0f : 0.6f;
        const std::array<float, 3> base{0.8f, 0.4f, 0.1f};
        std::vector<std::array<float, 3>> many(count);
        light_mesh_vertices(base, c.normals, c.points, c.eye, c.lights, params, many);
        for (std::size_t i = 0; i < count; ++i) {
          auto one = light_mesh_vertex(base, c.normals[i], c.points[i], c.eye, c.lights, params);
          for (std::size_t ch = 0; ch < 3; ++ch) {
            EXPECT_TRUE(same_bits(many[i][ch], one[ch]))
                << seed << " " << count << " " << i << " " << many[i][ch] << " " << one[ch];
          }
        }
      }
    }
  }
  // No lights, or a normal too short to light with: ambient only.
  std::vector<Rgb> out(2);
  light_color_banded_poly_points(kBase, kUp, std::vector<Vec3>{kOrigin, kUp}, {}, 0.5f, out);
  EXPECT_EQ(out[0], pack_rgb(100, 50, 25));
  EXPECT_EQ(out[1], pack_rgb(100, 50, 25));
}

}  // namespace
}  // namespace kest::gfx
