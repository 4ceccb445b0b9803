// 3-D pushes under the initial camera (view depth = z, near plane at
// z = 0.05 - 5): polygon and triangle near clipping, face colouring, fog,
// the line de-duplication with its bound, and the ground glows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "gfx/fog.hpp"
#include "gfx/glows.hpp"
#include "gfx/line_patterns_3d.hpp"
#include "gfx/lines_3d.hpp"
#include "gfx/polygons_3d.hpp"
#include "gfx/triangles_3d.hpp"

namespace kest::gfx {
namespace {

constexpr float kBehind = -6.0f;  // z behind the near plane

// Default camera and scene. polygon and triangle clear the list before pushing, so the count they
// return covers only that push.
class Scene3dPush : public ::testing::Test {
 protected:
  // By default a white face with the second FaceStyle field true.
  std::size_t polygon(std::vector<Vec3> points, FaceStyle style = {0xFFFFFF, true}) {
    list.items.clear();
    push_lit_polygon_3d(list, camera, scene, style, points);
    return list.items.size();
  }
  std::size_t triangle(Vec3 a, Vec3 b, Vec3 c) {
    list.items.clear();
    push_lit_triangle_3d(list, camera, scene, FaceStyle{0xFFFFFF, true}, a, b, c);
    return list.items.size();
  }

  Camera camera;
  Scene3d scene;
  DrawList list;
};

TEST_F(Scene3dPush, NearPlaneClipping) {
  // Under the initial camera the view depth is z itself, so the near threshold can be used
  // directly as a z coordinate.
  float t = camera.near_threshold();
  ASSERT_EQ(camera.view_depth(0, 0, t), t);
  struct Row {
    const char* what;
    std::vector<Vec3> points;
    std::size_t items;
  } rows[] = {
      {"quad in front", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 2},
      {"quad, one corner behind: pentagon",
       {{-1, -1, kBehind}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
       3},
      {"quad, two corners behind", {{-1, -1, kBehind}, {1, -1, kBehind}, {1, 1, 0}, {-1, 1, 0}}, 2},
      {"quad wholly behind", {{-1, -1, kBehind}, {1, -1, kBehind}, {1, 1, -7}, {-1, 1, -8}}, 0},
      {"triangle, one behind", {{0, 1, kBehind}, {1, 0, 0}, {-1, 0, 0}}, 2},
      {"triangle, two behind", {{0, 1, kBehind}, {1, 0, kBehind}, {-1, 0, 0}}, 1},
      {"triangle exactly on the plane", {{0, 1, t}, {1, 0, t}, {-1, 0, t}}, 0},
      {"two vertices", {{0, 0, 0}, {1, 0, 0}}, 0},
      {"nine vertices use eight",
       {{0, 0, 0},
        {1, 0, 0},
        {2, 1, 0},
        {2, 2, 0},
        {1, 3, 0},
        {0, 3, 0},
        {-1, 2, 0},
        {-1, 1, 0},
        {-0.5f, 0.5f, 0}},
       6},
      {"non-finite coordinate",
       {{0, 0, 0}, {1, 0, std::numeric_limits<float>::quiet_NaN()}, {0, 1, 0}},
       0},
      {"infinite coordinate",
       {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {0, 1, 0}},
       0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(polygon(row.points), row.items) << row.what;
    // Every pushed vertex must be finite and lie in front of the camera, with distance + depth
    // positive.
    for (const DrawItem& item : list.items) {
      for (const ScreenVertex& v : item.v) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << row.what;
        EXPECT_GT(camera.distance + v.depth, 0.0f) << row.what;
      }
    }
  }
  // The single-triangle path gives the same counts as the polygon path.
  EXPECT_EQ(triangle({0, 1, kBehind}, {1, 0, 0}, {-1, 0, 0}), 2u);
  EXPECT_EQ(triangle({0, 1, kBehind}, {1, 0, kBehind}, {-1, 0, 0}), 1u);
  EXPECT_EQ(triangle({0, 1, kBehind}, {1, 0, kBehind}, {-1, 0, kBehind}), 0u);
}

TEST_F(Scene3dPush, ClipPolygonNearInterpolates) {
  std::array<ClipVertex, 3> in{ClipVertex{0, 0, -2, -2, 0x000000}, ClipVertex{0, 0, 2, 2, 0xFF80FF},
                               ClipVertex{1, 0, 2, 2, 0xFF80FF}};
  std::array<ClipVertex, kMaxClipVertices> out{};
  // The corner at depth -2 is replaced by two crossings. Each lies halfway along its edge (-2 to
  // 2).
  std::size_t n = clip_polygon_near(in, out, 0.0f);
  ASSERT_EQ(n, 4u);  // crossing, v1, v2, crossing
  EXPECT_EQ(out[0].depth, 0.0f);
  EXPECT_EQ(out[0].z, 0.0f);
  // Halfway from 0x000000 to 0xFF80FF: 127.5 → 127, 64, 127.
  EXPECT_EQ(out[0].colour, pack_rgb(127, 64, 127));
  // The crossing on the edge from corner 2 back to corner 0 halves x from 1 to 0.5.
  EXPECT_EQ(out[3].x, 0.5f);
}

TEST_F(Scene3dPush, ClipTriangleNearInterpolatesColour) {
  std::array<ColourVertex, 3> v{ColourVertex{0, 0, -2, 0, 0, 0}, ColourVertex{0, 0, 2, 1, 1, 1},
                                ColourVertex{1, 0, 2, 1, 1, 1}};
  // Depths are passed separately. r halfway from 0 to 1 is 0.5. With all three depths behind,
  // nothing is left.
  ClippedTriangle c = clip_triangle_near(v, {-2, 2, 2}, 0.0f);
  ASSERT_EQ(c.count, 4u);
  EXPECT_FLOAT_EQ(c.v[0].r, 0.5f);
  EXPECT_FLOAT_EQ(c.v[0].z, 0.0f);
  EXPECT_EQ(clip_triangle_near(v, {-2, -2, -2}, 0.0f).count, 0u);
}

TEST_F(Scene3dPush, FaceItemsCarryBandsMarkAndStamp) {
  // The list's alpha and blend must be copied onto the pushed face item.
  list.alpha = 0.5f;
  list.blend = 3;
  push_lit_polygon_3d(list, camera, scene, FaceStyle{0x123456, true},
                      std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(list.items.size(), 1u);
  const DrawItem& item = list.items[0];
  EXPECT_EQ(item.kind, DrawKind::kShadedTriangle);
  EXPECT_EQ(item.band_count, 3u);
  EXPECT_TRUE(item.mark);
  EXPECT_EQ(item.colour, 0x123456u);
  EXPECT_EQ(item.alpha, 0.5f);
  EXPECT_EQ(item.blend, 3);
  // Corner (1, 0, 0) at z = 0 projects to focal / distance to the right of the centre.
  EXPECT_EQ(item.v[1].x, camera.centre_x + camera.focal / camera.distance);
}

TEST_F(Scene3dPush, LitFacesUseLightsOrMaterialAndOverride) {
  // One light at z = 5 and no ambient, so the colour comes from the light alone.
  scene.lights.push_back(Light{0, 0, 5, 1, 1, 1, 1, 0});
  scene.vertex.ambient = 0.0f;
  std::vector<Vec3> facing{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  polygon(facing, FaceStyle{0x808080, false});
  ASSERT_EQ(list.items.size(), 1u);
  Rgb lit = list.items[0].v[0].colour;
  // The counter-clockwise points give the face normal (0, 0, 1), which is passed to
  // light_color_banded_poly for comparison.
  EXPECT_EQ(lit, light_color_banded_poly(0x808080, Vec3{0, 0, 1}, Vec3{}, scene.lights, 0.0f));
  // With the second FaceStyle field false, the item carries no mark.
  EXPECT_FALSE(list.items[0].mark);

  // The override normal lies in the face's plane: n.l = 0, only ambient.
  scene.normal_override = Vec3{1, 0, 0};
  list.items.clear();
  push_lit_triangle_3d(list, camera, scene, FaceStyle{0x808080, false}, facing[0], facing[1],
                       facing[2]);
  // No ambient and no diffuse term: black.
  EXPECT_EQ(list.items[0].v[0].colour, 0u);
  scene.normal_override.reset();

  scene.material.emplace();
  scene.material->albedo = 0x00FF00;
  // A green albedo replaces the grey face colour: no red, some green.
  polygon(facing, FaceStyle{0x808080, false});
  Rgb shaded = list.items[0].v[0].colour;
  EXPECT_EQ(shaded & 0xFF0000, 0u);
  EXPECT_GT(shaded & 0x00FF00, 0u);
}

// A single lit triangle pushes exactly the items of the same triangle as a
// polygon (with the override normal given to it), whichever shading,
// flat switch, fog and near-plane case applies.
TEST_F(Scene3dPush, TriangleMatchesPolygonRoad) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Two lights, ambient, fog and a translucent additive list, so every colour term takes part.
  scene.lights = {Light{4, -4, 4, 1.0f, 0.9f, 0.8f, 1.1f, 0},
                  Light{-4, -3, -3, 0.3f, 0.5f, 1, 1, 20}};
  scene.vertex.ambient = 0.2f;
  // make_fog takes red, green, blue, then fog start and end depths.
  scene.fog = make_fog(20, 24, 40, -2, 3);
  list.alpha = 0.75f;
  list.blend = 1;
  const std::array<Vec3, 3> triangles[] = {
      {Vec3{-1, -1, 0}, Vec3{1, -1, 0.5f}, Vec3{0, 1, 2}},
      {Vec3{0, 1, kBehind}, Vec3{1, 0, 0}, Vec3{-1, 0, 0}},
      {Vec3{0, 1, kBehind}, Vec3{1, 0, kBehind}, Vec3{-1, 0, 1}},
      {Vec3{0, 1, kBehind}, Vec3{1, 0, kBehind}, Vec3{-1, 0, kBehind}},
      {Vec3{0, 0, 0}, Vec3{0, 0, 0}, Vec3{0, 0, 0}},
      {Vec3{0, kNaN, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}},
      {Vec3{-3, 2, 4}, Vec3{3, 2, 4}, Vec3{0, -2, 6}},
  };
  // Every field must match exactly, with no tolerance.
  auto same = [](const DrawItem& a, const DrawItem& b) {
    bool v = true;
    for (std::size_t i = 0; i < 3; ++i) {
      v = v && a.v[i].x == b.v[i].x && a.v[i].y == b.v[i].y && a.v[i].depth == b.v[i].depth &&
          a.v[i].colour == b.v[i].colour;
    }
    return v && a.kind == b.kind && a.band_count == b.band_count && a.band_mix == b.band_mix &&
           a.sort_depth == b.sort_depth && a.colour == b.colour && a.alpha == b.alpha &&
           a.mark == b.mark && a.blend == b.blend;
  };
  // Variants: plain; the second style field true; an override normal; a material. The override is
  // reset after each variant, while the material stays set from variant 3 on.
  for (int variant = 0; variant < 4; ++variant) {
    FaceStyle style{0x80C040, variant == 1};
    if (variant == 2) scene.normal_override = Vec3{0.3f, -1, 0.2f};
    if (variant == 3) scene.material.emplace();
    for (const auto& tri : triangles) {
      DrawList polygon_list;
      polygon_list.alpha = list.alpha;
      polygon_list.blend = list.blend;
      // The polygon path receives the override normal as an explicit argument.
      const Vec3* normal = scene.normal_override ? &*scene.normal_override : nullptr;
      push_lit_polygon_3d(polygon_list, camera, scene, style, tri, normal);
      list.items.clear();
      push_lit_triangle_3d(list, camera, scene, style, tri[0], tri[1], tri[2]);
      ASSERT_EQ(list.items.size(), polygon_list.items.size()) << variant;
      for (std::size_t i = 0; i < list.items.size(); ++i) {
        EXPECT_TRUE(same(list.items[i], polygon_list.items[i])) << variant << " " << i;
      }
    }
    scene.normal_override.reset();
  }
}

TEST(Fog, FactorAndColours) {
  Fog fog = make_fog(200, 100, 300, 0.0f, 10.0f);
  // 200 and 100 give 0xC8 and 0x64; 300 is clamped to 0xFF.
  EXPECT_EQ(fog.colour, 0xC864FFu);
  // Depth 5 is halfway between start 0 and end 10: 100, 50, and 255 / 2 truncated to 127.
  EXPECT_EQ(apply_depth_fog(fog, 0x000000, 5.0f), pack_rgb(100, 50, 127));
  EXPECT_EQ(apply_depth_fog(fog, 0x000000, 20.0f), 0xC864FFu);
  // A depth before the start leaves the colour unfogged.
  EXPECT_EQ(apply_depth_fog(fog, 0x102030, -1.0f), 0x102030u);
  EXPECT_EQ(apply_depth_fog(Fog{0xFFFFFF, 0, 0}, 0x102030, 5.0f), 0x102030u);    // end 0: off
  EXPECT_EQ(apply_depth_fog(Fog{0xFFFFFF, 10, 5}, 0x102030, 50.0f), 0x102030u);  // end < start
  // A NaN depth gives no fog.
  EXPECT_EQ(fog_factor(fog, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(Lines3d, FoggedLineAtMeanDepth) {
  Camera camera;
  DrawList list;
  SegmentSet drawn;
  Fog fog = make_fog(255, 255, 255, 0.0f, 10.0f);
  push_line_3d(list, camera, fog, drawn, 0x000000, Vec3{-1, 0, 5}, Vec3{1, 0, 5});
  push_line_3d(list, camera, fog, drawn, 0x000000, Vec3{-1, 1, 20}, Vec3{1, 1, 20});
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0].kind, DrawKind::kLine);
  // The sort depth is the mean depth of the two ends.
  EXPECT_EQ(list.items[0].sort_depth, 5.0f);
  // Halfway fog from black to white: 127 per channel.
  EXPECT_EQ(list.items[0].colour, 0x7F7F7Fu);
  EXPECT_EQ(list.items[1].colour, 0xFFFFFFu);
}

TEST(Lines3d, NearClipMovesTheHiddenEnd) {
  Camera camera;
  DrawList list;
  SegmentSet drawn;
  float t = camera.near_threshold();
  push_line_3d(list, camera, Fog{}, drawn, 0xFFFFFF, Vec3{0, 0, -10}, Vec3{0, 0, 0});
  ASSERT_EQ(list.items.size(), 1u);
  // The end at z = -10 is moved to the near plane, so the mean depth is (t + 0) / 2.
  EXPECT_NEAR(list.items[0].sort_depth, t * 0.5f, 1e-5f);
  // Both ends behind, or both exactly on the plane: no item either time.
  push_line_3d(list, camera, Fog{}, drawn, 0xFFFFFF, Vec3{0, 0, -10}, Vec3{1, 0, -6});
  push_line_3d(list, camera, Fog{}, drawn, 0xFFFFFF, Vec3{0, 0, t}, Vec3{1, 0, t});
  EXPECT_EQ(list.items.size(), 1u);
  push_segment_3d(list, camera, 0xFFFFFF, Vec3{0, 0, 1}, Vec3{1, 0, 1});
  ASSERT_EQ(list.items.size(), 2u);
  // The sort depth is the mean depth minus 0.06; the rainbow ring below shows the same offset at z
  // = 0.
  EXPECT_FLOAT_EQ(list.items[1].sort_depth, 1.0f - 0.06f);
}

TEST(Lines3d, DuplicateSegments) {
  SegmentSet drawn;
  // mark returns true for a new segment and false for one already seen, in either end order.
  EXPECT_TRUE(drawn.mark({0, 0, 0}, {1, 2, 3}));
  EXPECT_FALSE(drawn.mark({1, 2, 3}, {0, 0, 0}));
  // Ends are keyed on a 1/64 grid, so these small offsets hit the same keys.
  EXPECT_FALSE(drawn.mark({0.0004f, 0, 0}, {1, 2, 3.001f}));  // same 1/64 grid point
  EXPECT_TRUE(drawn.mark({0.5f, 0, 0}, {1, 2, 3}));
  // Beyond +-512 the keys saturate: far segments collide.
  EXPECT_TRUE(drawn.mark({600, 0, 0}, {700, 0, 0}));
  EXPECT_FALSE(drawn.mark({800, 0, 0}, {900, 0, 0}));
  // -1/128 rounds away from zero onto -1/64.
  EXPECT_EQ(point_key({-1.0f / 128.0f, 0, 0}), point_key({-1.0f / 64.0f, 0, 0}));  // away from 0
  drawn.clear();
  EXPECT_TRUE(drawn.mark({0, 0, 0}, {1, 2, 3}));
}

TEST(Lines3d, SegmentSetIsBounded) {
  SegmentSet drawn;
  // kCap distinct segments stepping 1/64 across a 512-wide grid.
  for (std::size_t i = 0; i < SegmentSet::kCap; ++i) {
    float x = static_cast<float>(i % 512) / 64.0f;
    float y = static_cast<float>(i / 512) / 64.0f;
    ASSERT_TRUE(drawn.mark({x, y, 0}, {x, y, 1}));
  }
  EXPECT_EQ(drawn.size(), SegmentSet::kCap);
  EXPECT_FALSE(drawn.mark({0, 0, 0}, {0, 0, 1}));  // present: no reset
  // A new segment at the cap empties the set before inserting, leaving size 1. A segment seen
  // before is then new again.
  EXPECT_TRUE(drawn.mark({0, 0, 2}, {0, 0, 3}));   // new at the cap: starts over
  EXPECT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(drawn.mark({0, 0, 0}, {0, 0, 1}));
}

TEST(Glows, PoolAndBeam) {
  Camera camera;
  DrawList list;
  list.alpha = 0.3f;
  list.blend = 2;
  GlobalBlend global{1.5f, 4};
  // A beam width of 0.01 draws nothing and returns false; 0.02 draws.
  EXPECT_FALSE(draw_light_beam_3d(list, camera, Fog{}, global, {1, 1, 1}, {0, 1, 0}, 0, 0.01f, 1));
  EXPECT_EQ(list.alpha, 0.3f);  // untouched when nothing is drawn
  EXPECT_TRUE(draw_light_beam_3d(list, camera, Fog{}, global, {1, 1, 1}, {0, 1, 0}, 0, 0.02f, 1));
  EXPECT_EQ(list.items.size(), 28u);
  EXPECT_EQ(list.items[0].blend, 1);
  // Beam items use blend 1, alpha 1 and no bands, whatever the list held.
  EXPECT_EQ(list.items[0].alpha, 1.0f);
  EXPECT_EQ(list.items[0].band_count, 0u);
  EXPECT_EQ(list.alpha, 1.0f);  // the global alpha, limited
  // After drawing, the list takes the global blend settings: alpha 1.5 limited to 1, and blend 4.
  EXPECT_EQ(list.blend, 4);
  list.items.clear();
  EXPECT_TRUE(draw_light_pool_3d(list, camera, Fog{}, global, {1, 128.0f / 255.0f, 0}, {0, 0, 0},
                                 1.0f, 2.0f));
  ASSERT_EQ(list.items.size(), 60u);
  EXPECT_EQ(list.items[0].v[0].colour, 0xFFFF00u);  // centre (1, 1, 0) limited
  EXPECT_EQ(list.items[0].v[1].colour, pack_rgb(89, 89, 0));
  // Far beyond the fog end the glow fades to nothing.
  list.items.clear();
  // Black fog from depth 0 to 1; the pool at z = 5 lies far past the end.
  Fog fog{0, 0.0f, 1.0f};
  EXPECT_FALSE(draw_light_pool_3d(list, camera, fog, global, {1, 1, 1}, {0, 0, 5}, 1.0f, 1.0f));
  EXPECT_TRUE(list.items.empty());
}

}  // namespace
}  // namespace kest::gfx

namespace kest::gfx {
namespace {

TEST(LinePatterns3d, SegmentCounts) {
  Camera camera;
  DrawList list;
  // Zero segments push nothing.
  push_rainbow_ring_3d(list, camera, 0, {}, {1, 0, 0}, {0, 1, 0}, 0, 0, 1, 0, 0);
  EXPECT_TRUE(list.items.empty());
  push_rainbow_ring_3d(list, camera, 12, {}, {1, 0, 0}, {0, 1, 0}, 0, 0, 1, 0, 0);
  // One line item per segment.
  ASSERT_EQ(list.items.size(), 12u);
  EXPECT_EQ(list.items[0].colour, pack_rgb(128, 238, 18));  // h = 0
  EXPECT_FLOAT_EQ(list.items[0].sort_depth, -0.06f);
  list.items.clear();
  push_triangle_outline_3d(list, camera, 0xABCDEF, {}, {1, 0, 0}, {0, 1, 0}, 0, 1);
  ASSERT_EQ(list.items.size(), 3u);
  // The last edge ends where the first begins, closing the outline.
  EXPECT_NEAR(list.items[2].v[1].x, list.items[0].v[0].x, 1e-3f);  // closed
  list.items.clear();
  VtexGrid grid;
  grid.nu = 0;
  grid.nv = 4;
  draw_vtex_grid(list, camera, grid);
  // With nu 0 and nv 4 the grid still pushes 1 + 5 items.
  EXPECT_EQ(list.items.size(), 1u + 5u);
}

}  // namespace
}  // namespace kest::gfx
