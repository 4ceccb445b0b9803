// Triangle meshes drawn flat: part colours by name, the rainbow faces, the
// model placement, the mean-depth cull and the cut at the cull plane that
// keeps corners behind the eye from projecting through a negative divisor.
#include "gfx/model_draw.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kest::gfx {
namespace {

TEST(ModelDraw, PartColoursByName) {
  struct Row {
    const char* name;
    Rgb colour;
  };
  const Row rows[] = {
      {"Hair_TOP", 0x7A4A28}, {"TopCoat", 0x4A86E0}, {"left wing top", 0x4A86E0},
      {"WING", 0xE6ECF5},     {"Stars", 0xFFD24D},   {"Body/Tops_CLOTH", 0x4A86E0},
      {"face", 0xF2D6B8},     {"", 0xF2D6B8},
  };
  for (const Row& r : rows) EXPECT_EQ(model_part_colour(r.name), r.colour) << r.name;
}

TEST(ModelDraw, RainbowFaces) {
  EXPECT_EQ(rainbow_face_colour(0), pack_rgb(130, 194, 65));
  EXPECT_EQ(rainbow_face_colour(1), pack_rgb(172, 162, 55));
}

TEST(ModelDraw, PlacementMirrorsAndTurns) {
  Vec3 p = place_model_point({1, 2, 3}, {10, 20, 30}, 2, 0, 1);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 16);
  EXPECT_EQ(p.z, 24);
  // A quarter turn: x' = s * (-z), z' = -s * x.
  p = place_model_point({1, 0, 3}, {0, 0, 0}, 1, 1, 0);
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.z, -1);
}

class MeshDraw : public ::testing::Test {
 protected:
  void draw(std::vector<Vec3> points, std::vector<std::uint32_t> indices,
            FaceColouring colouring = FaceColouring::kUnlit) {
    draw_indexed_triangles(list, camera, scene, 0x123456, colouring, points, indices);
  }
  Camera camera;  // eye at z = -5 looking along +z, centre (960, 540), focal 1080
  Scene3d scene;
  DrawList list;
};

TEST_F(MeshDraw, SkipsMissingCornersAndCullsByMeanDepth) {
  draw({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3, 2, 1});
  ASSERT_EQ(list.items.size(), 1u);  // the second names vertex 3, the rest is incomplete
  EXPECT_EQ(list.items[0].colour, 0x123456u);
  EXPECT_EQ(list.items[0].v[1].x, 960.0f + 1080.0f / 5.0f);
  list.items.clear();
  // Mean depth exactly at 0.02 - distance is dropped, just above it stays.
  const float at = 0.02f - 5.0f;
  draw({{0, 0, at}, {1, 0, at}, {0, 1, at}}, {0, 1, 2});
  EXPECT_TRUE(list.items.empty());
  const float above = at + 0.001f;
  draw({{0, 0, above}, {1, 0, above}, {0, 1, above}}, {0, 1, 2});
  EXPECT_EQ(list.items.size(), 1u);
}

TEST_F(MeshDraw, RainbowCountsEveryTriangle) {
  // Triangle 0 is skipped, triangle 1 still gets the second colour.
  draw({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7, 0, 1, 2}, FaceColouring::kRainbow);
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].colour, pack_rgb(172, 162, 55));
}

TEST_F(MeshDraw, CornersBehindTheEyeAreCutAway) {
  // Two corners in front (depth 1), one behind the eye at z = -6 and to the
  // right: projected as it is it would land far left of the screen.
  draw({{-1, 0, 1}, {1, 0, 1}, {3, 1, -6}}, {0, 1, 2});
  ASSERT_EQ(list.items.size(), 2u);
  const float near = 0.02f - camera.distance;
  const float leftmost = 960.0f - 1080.0f / 6.0f;  // corner 0
  for (const DrawItem& item : list.items) {
    for (const ScreenVertex& v : item.v) {
      EXPECT_GE(v.depth, near - 1e-4f);
      EXPECT_GE(v.x, leftmost - 0.01f);
      EXPECT_GE(v.y, 540.0f - 0.01f);  // the far corner lies below
    }
  }
  list.items.clear();
  // Two corners behind: one piece remains.
  draw({{-1, 0, 1}, {1, 0, -9}, {3, 1, -9}}, {0, 1, 2});
  EXPECT_TRUE(list.items.empty());  // mean depth is behind the eye: culled
  draw({{-1, 0, 10}, {1, 0, -6}, {3, 1, -6}}, {0, 1, 2});
  ASSERT_EQ(list.items.size(), 1u);
  for (const ScreenVertex& v : list.items[0].v) EXPECT_GE(v.depth, near - 1e-4f);
}

TEST_F(MeshDraw, LitFacesAreShadedAndFogged) {
  scene.lights.push_back(Light{0, 0, -10, 1, 1, 1, 1, 0});
  draw({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, FaceColouring::kLit);
  ASSERT_EQ(list.items.size(), 1u);
  Rgb lit = light_color_banded(0x123456, {0, 0, 1}, {1.0f / 3, 1.0f / 3, 0}, scene.lights,
                               scene.ambient());
  EXPECT_EQ(list.items[0].colour, lit);
}

}  // namespace
}  // namespace kest::gfx
