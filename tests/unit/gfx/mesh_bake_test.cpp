// Mesh bake slots and the mesh cache: slot reuse order, the cache limit and
// the release that must hand each slot out once.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/mesh_bake.hpp"

namespace kest::gfx {
namespace {

BakedTriangle tri(float z, Rgb colour = 0xFFFFFF) {
  return {{0, 0, z}, {1, 0, z}, {0, 1, z}, colour};
}

std::size_t bake(MeshBakes& b, std::size_t triangles) {
  begin_mesh_bake(b);
  for (std::size_t i = 0; i < triangles; ++i) b.recording->push_back(tri(0));
  return end_mesh_bake(b);
}

TEST(MeshBake, SlotsAndRecording) {
  MeshBakes b;
  EXPECT_EQ(end_mesh_bake(b), 0u);  // no bake open: an empty slot
  EXPECT_TRUE(b.slots[0].empty());
  begin_mesh_bake(b);
  b.recording->push_back(tri(0));
  begin_mesh_bake(b);  // a second begin drops what was recorded
  b.recording->push_back(tri(1));
  EXPECT_EQ(end_mesh_bake(b), 1u);
  EXPECT_FALSE(b.recording);
  ASSERT_EQ(b.slots[1].size(), 1u);
  EXPECT_EQ(b.slots[1][0].p0.z, 1.0f);
}

TEST(MeshBake, CacheGetPutAndLimit) {
  MeshBakes b;
  for (int i = 0; i < 4; ++i) bake(b, 1);
  EXPECT_FALSE(mesh_cache_get(b, 7));
  mesh_cache_put(b, 7, 2);
  mesh_cache_put(b, 7, 3);  // overwritten
  EXPECT_EQ(mesh_cache_get(b, 7), 3u);

  // The 257th put releases all 256 entries first, even for a present key.
  MeshBakes full;
  for (std::size_t i = 0; i < 256; ++i) {
    bake(full, 1);
    mesh_cache_put(full, static_cast<std::int64_t>(i), i);
  }
  mesh_cache_put(full, 5, 300);
  EXPECT_EQ(full.cache.size(), 1u);
  EXPECT_EQ(mesh_cache_get(full, 5), 300u);  // 300 names no slot: kept as a value only
  EXPECT_EQ(full.free_slots.size(), 256u);
  EXPECT_TRUE(full.slots[17].empty());
  EXPECT_EQ(bake(full, 2), 255u);  // the last released is reused first
  EXPECT_EQ(full.slots[255].size(), 2u);
}

TEST(MeshBake, ReleaseHandsEachSlotOutOnce) {
  MeshBakes b;
  std::size_t s0 = bake(b, 1), s1 = bake(b, 1);
  mesh_cache_put(b, 1, s0);
  mesh_cache_put(b, 2, s0);  // two keys, one slot
  mesh_cache_put(b, 3, s1);
  mesh_cache_put(b, 4, 99);  // no such slot
  release_mesh_cache(b);
  EXPECT_EQ(b.free_slots.size(), 2u);
  std::size_t a = bake(b, 1), c = bake(b, 1), d = bake(b, 1);
  EXPECT_EQ(a, s1);
  EXPECT_EQ(c, s0);
  EXPECT_EQ(d, 2u);  // a new slot, not a second copy of s0

  // A slot released twice without being re-baked waits for reuse once.
  MeshBakes again;
  bake(again, 1);
  mesh_cache_put(again, 1, 0);
  release_mesh_cache(again);
  mesh_cache_put(again, 2, 0);
  release_mesh_cache(again);
  EXPECT_EQ(again.free_slots.size(), 1u);
  EXPECT_EQ(bake(again, 1), 0u);
  EXPECT_EQ(bake(again, 1), 1u);
}

TEST(MeshBake, DrawTransformsAndColours) {
  MeshBakes b;
  begin_mesh_bake(b);
  b.recording->push_back(tri(0, 0x00FF00));
  b.recording->push_back(tri(1, 0x0000FF));
  std::size_t slot = end_mesh_bake(b);
  Camera camera;
  Scene3d scene;
  DrawList list;
  BakeTransform identity;
  identity.offset = {0, 0, 1};
  draw_baked_mesh(list, camera, scene, b, slot, FaceStyle{0xFF0000, true}, false, identity);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0].colour, 0xFF0000u);
  EXPECT_EQ(list.items[0].v[0].depth, 1.0f);
  EXPECT_EQ(list.items[1].v[0].depth, 2.0f);
  list.items.clear();
  draw_baked_mesh(list, camera, scene, b, slot, FaceStyle{0xFF0000, true}, true, identity);
  EXPECT_EQ(list.items[0].colour, 0x00FF00u);
  EXPECT_EQ(list.items[1].colour, 0x0000FFu);
  list.items.clear();
  draw_baked_mesh(list, camera, scene, b, slot + 1, FaceStyle{}, false, identity);
  EXPECT_TRUE(list.items.empty());

  // Swapped axes and scale 2: (x, y, z) -> (2y, 2x, -2z) + offset.
  BakeTransform swapped;
  swapped.axis_a = {0, 1, 0};
  swapped.axis_b = {1, 0, 0};
  swapped.scale = 2;
  Vec3 p = swapped.apply({1, 2, 3});
  EXPECT_EQ(p.x, 4.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, -6.0f);
}

}  // namespace
}  // namespace kest::gfx
