/*
 * Keeps baked triangle meshes in numbered slots. begin_mesh_bake opens a recording, end_mesh_bake
 * moves it into a slot, and the cache maps script keys to slot numbers. Releasing the cache
 * empties every slot it named and pushes each one onto free_slots, which end_mesh_bake pops from
 * the back before it grows slots. draw_baked_mesh replays one slot under a BakeTransform.
 */
#include "gfx/mesh_bake.hpp"

#include <algorithm>

#include "gfx/triangles_3d.hpp"

namespace kest::gfx {

void begin_mesh_bake(MeshBakes& bakes) { bakes.recording.emplace(); }

std::size_t end_mesh_bake(MeshBakes& bakes) {
  std::vector<BakedTriangle> mesh =
      bakes.recording ? std::move(*bakes.recording) : std::vector<BakedTriangle>{};
  // Closes the recording even after the move, so later triangles are no longer captured until the
  // next begin_mesh_bake.
  bakes.recording.reset();
  if (!bakes.free_slots.empty()) {
    std::size_t i = bakes.free_slots.back();
    bakes.free_slots.pop_back();
    bakes.slots[i] = std::move(mesh);
    return i;
  }
  bakes.slots.push_back(std::move(mesh));
  // With three slots and no free ones, the new mesh goes in slot 3.
  return bakes.slots.size() - 1;
}

void mesh_cache_put(MeshBakes& bakes, std::int64_t key, std::size_t slot) {
  // The whole cache goes at once: the put that finds 256 entries releases all of them, leaving
  // only this key.
  if (bakes.cache.size() >= MeshBakes::kCacheLimit) release_mesh_cache(bakes);
  bakes.cache[key] = slot;
}

std::optional<std::size_t> mesh_cache_get(const MeshBakes& bakes, std::int64_t key) {
  auto it = bakes.cache.find(key);
  if (it == bakes.cache.end()) return std::nullopt;
  return it->second;
}

void release_mesh_cache(MeshBakes& bakes) {
  std::vector<std::size_t> released;
  released.reserve(bakes.cache.size());
  for (const auto& entry : bakes.cache) released.push_back(entry.second);
  bakes.cache.clear();
  // Two keys may name one slot, and a slot may already wait for reuse: each
  // slot goes on the stack once, or two later bakes would share it.
  std::sort(released.begin(), released.end());
  released.erase(std::unique(released.begin(), released.end()), released.end());
  for (std::size_t slot : released) {
    if (slot >= bakes.slots.size()) continue;
    bakes.slots[slot].clear();
    if (std::find(bakes.free_slots.begin(), bakes.free_slots.end(), slot) !=
        bakes.free_slots.end()) {
      continue;
    }
    bakes.free_slots.push_back(slot);
  }
}

Vec3 BakeTransform::apply(Vec3 p) const {
  Vec3 axis_c = cross(axis_a, axis_b);
  // The third axis is A x B; with the default axes it is (0,0,1), so scale 1 and a zero offset
  // give p back unchanged.
  return (axis_a * p.x + axis_b * p.y + axis_c * p.z) * scale + offset;
}

void draw_baked_mesh(DrawList& list, const Camera& camera, const Scene3d& scene,
                     const MeshBakes& bakes, std::size_t slot, FaceStyle style,
                     bool recorded_colours, const BakeTransform& transform) {
  if (slot >= bakes.slots.size()) return;
  for (const BakedTriangle& tri : bakes.slots[slot]) {
    FaceStyle face = style;
    // Only the colour is replaced; every other style field stays as passed.
    if (recorded_colours) face.colour = tri.colour;
    push_lit_triangle_3d(list, camera, scene, face, transform.apply(tri.p0),
                         transform.apply(tri.p1), transform.apply(tri.p2));
  }
}

}  // namespace kest::gfx
