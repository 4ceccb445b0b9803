// Baked meshes: triangles recorded once (while a bake is open the 3-D
// triangle and polygon builtins only record) and redrawn later under a new
// offset, axes and scale; numbered slots that scripts hold, reusable once
// the mesh cache that maps script keys to slots releases them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gfx/draw_list.hpp"
#include "gfx/lighting.hpp"
#include "gfx/scene3d.hpp"

namespace kest::gfx {

struct BakedTriangle {
  Vec3 p0, p1, p2;
  Rgb colour = 0;  // the drawing colour when recorded
};

struct MeshBakes {
  static constexpr std::size_t kCacheLimit = 256;

  std::optional<std::vector<BakedTriangle>> recording;
  std::vector<std::vector<BakedTriangle>> slots;
  std::vector<std::size_t> free_slots;  // last released is reused first
  std::unordered_map<std::int64_t, std::size_t> cache;
};

// Drops any open recording and opens an empty one.
void begin_mesh_bake(MeshBakes& bakes);
// Closes the recording (an empty one when none was open) into a slot: the
// last released slot when there is one, else a new slot. Returns its index.
std::size_t end_mesh_bake(MeshBakes& bakes);
// Releases the whole cache when it holds kCacheLimit entries, then maps key
// to slot.
void mesh_cache_put(MeshBakes& bakes, std::int64_t key, std::size_t slot);
// The slot of `key`, or none.
std::optional<std::size_t> mesh_cache_get(const MeshBakes& bakes, std::int64_t key);
// Empties the cache; every distinct existing slot it named is emptied and
// becomes reusable once (a slot already waiting for reuse is not added
// again), in ascending order, so the highest is reused first.
void release_mesh_cache(MeshBakes& bakes);

// Where a baked mesh goes: p -> (x A + y B + z (A x B)) k + O.
struct BakeTransform {
  Vec3 offset{0, 0, 0};
  Vec3 axis_a{1, 0, 0};
  Vec3 axis_b{0, 1, 0};
  float scale = 1;
  Vec3 apply(Vec3 p) const;
};

// Draws a slot's triangles through push_lit_triangle_3d; with
// `recorded_colours` each in its own colour, else in the style's colour.
// A slot past the end draws nothing.
void draw_baked_mesh(DrawList& list, const Camera& camera, const Scene3d& scene,
                     const MeshBakes& bakes, std::size_t slot, FaceStyle style,
                     bool recorded_colours, const BakeTransform& transform);

}  // namespace kest::gfx
