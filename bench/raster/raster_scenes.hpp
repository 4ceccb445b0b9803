// The draw-list scenes that the raster benchmarks time and that the frame
// hash check renders: each is built the same way on every call.
#pragma once

#include <array>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/lighting.hpp"
#include "gfx/scene3d.hpp"
#include "gfx/shape_meshes.hpp"

namespace kest::bench {

inline constexpr int kSceneWidth = 1360, kSceneHeight = 820;

// Right triangles with legs of half the frame, scattered so that every row
// of the frame is covered about equally often (partly off-frame near the
// edges); translucent ones cycle the blend modes.
std::vector<gfx::DrawItem> triangle_scene(int count, gfx::DrawKind kind, bool translucent);

// A busy 3-D frame: 2000 translucent depth triangles (legs of 40 to 160
// pixels) and 1000 depth lines, blend modes cycling.
std::vector<gfx::DrawItem> mixed_scene();

// 2000 anti-aliased lines, additive and normal in turn, some off-frame.
std::vector<gfx::DrawItem> line_scene();

// One flat triangle of the 2-D filler.
struct FlatTriangle {
  std::array<float, 3> x, y;
  gfx::Rgb colour;
};
// 10 large triangles (legs of a third to a half of the frame) and 3,000
// small ones (legs of 6 to 40 pixels), both windings, all inside the frame.
std::vector<FlatTriangle> flat_fill_scene();

// 200 lit shapes (spheres, tori, capsules, gears, icospheres at their
// default detail), 4 lights and 300 3-D lines, with an orbit camera.
struct ShapeScene {
  gfx::Camera camera;
  gfx::Scene3d scene;
  gfx::ShapeMeshCache cache;
  gfx::Mesh placed;
  ShapeScene();
  // Pushes one frame's items.
  void build(gfx::DrawList& list);
};

// The lit window scene (bench/window/lit_scene.kest) without the script:
// 20,000 lit, fogged triangles of a waved 100 x 100 grid under 4 lights, as
// draw_triangle_3d pushes them.
struct LitGridScene {
  gfx::Camera camera;
  gfx::Scene3d scene;
  LitGridScene();
  // Pushes one frame's items.
  void build(gfx::DrawList& list) const;
};

}  // namespace kest::bench
