// A lit, fogged 3-D scene (faces of a box ring, lines and glows) flushed
// with 1, 2 and 8 workers gives the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/glows.hpp"
#include "gfx/lines_3d.hpp"
#include "gfx/polygons_3d.hpp"
#include "gfx/raster.hpp"
#include "gfx/triangles_3d.hpp"
#include "gfx_test_support.hpp"
#include "host/workers.hpp"

namespace kest::gfx {
namespace {

// Builds the fixed test scene: 24 steps of 0.2618 radians (24 × 0.2618 ≈ 6.283, one full turn)
// around a ring of radius 3. Each step pushes a lit quad, a lit triangle above it and a vertical
// line. A single light pool is added after the loop.
std::vector<DrawItem> lit_scene() {
  Camera camera;
  camera.centre_x = 160;
  camera.centre_y = 100;
  camera.focal = 200;
  camera.cos_yaw = std::cos(0.4f);
  camera.sin_yaw = std::sin(0.4f);
  camera.cos_pitch = std::cos(0.3f);
  camera.sin_pitch = std::sin(0.3f);
  Scene3d scene;
  scene.lights = {Light{2, -3, 2, 1, 0.9f, 0.8f, 1.2f, 0}, Light{-3, -1, -2, 0.3f, 0.4f, 1, 1, 12}};
  scene.fog = make_fog(20, 30, 60, 0.0f, 6.0f);
  DrawList list;
  SegmentSet drawn;
  for (int i = 0; i < 24; ++i) {
    float a = static_cast<float>(i) * 0.2618f;
    float x = std::cos(a) * 3.0f, z = std::sin(a) * 3.0f;
    // The red channel runs 60 + 8i, from 60 at i = 0 to 244 at i = 23, so it stays below 256 and
    // every step gets a distinct colour.
    Rgb colour = pack_rgb(static_cast<std::uint32_t>(60 + i * 8), 140, 200);
    std::vector<Vec3> quad{{x - 0.4f, -0.5f, z},
                           {x + 0.4f, -0.5f, z},
                           {x + 0.4f, 0.5f, z + 0.3f},
                           {x - 0.4f, 0.5f, z + 0.3f}};
    // The second FaceStyle field is true only for i = 0, 5, 10, 15 and 20, so both settings appear
    // in the scene.
    push_lit_polygon_3d(list, camera, scene, FaceStyle{colour, i % 5 == 0}, quad);
    push_lit_triangle_3d(list, camera, scene, FaceStyle{colour, false}, {x, 0.6f, z},
                         {x + 0.5f, 1.2f, z}, {x - 0.5f, 1.2f, z - 0.2f});
    // The same SegmentSet is passed to every line call, so whatever it records carries over
    // between loop steps.
    push_line_3d(list, camera, scene.fog, drawn, 0xFFFFFF, {x, -0.5f, z}, {x, 1.5f, z});
  }
  draw_light_pool_3d(list, camera, scene.fog, GlobalBlend{}, {1, 0.8f, 0.4f}, {0, 0.5f, 0}, 2.0f,
                     1.0f);
  return list.take_items();
}

TEST(Scene3dWorkers, SamePixelsForAnyWorkerCount) {
  std::vector<DrawItem> items = lit_scene();
  // The scene must yield at least 101 items before any flush, so the worker comparison runs on a
  // non-trivial list.
  ASSERT_GT(items.size(), 100u);
  std::vector<FrameBuffer> frames;
  // Each worker count gets its own pool, a frame cleared to 0x101010 and an empty depth buffer, so
  // the three runs share only the item list.
  for (std::size_t workers : {1u, 2u, 8u}) {
    host::WorkerPool pool(workers);
    FrameBuffer frame = testing::make_frame(320, 200, 0x101010);
    DepthBuffer depth;
    flush_draw_list(items, frame, &depth, true, false, pool);
    frames.push_back(std::move(frame));
  }
  // The one-worker frame must have more than 5000 pixels that differ from the clear colour, so
  // three identical blank frames cannot pass the equality checks.
  EXPECT_GT(testing::touched(frames[0], 0x101010).size(), 5000u);
  EXPECT_EQ(frames[0].pixels, frames[1].pixels);
  EXPECT_EQ(frames[0].pixels, frames[2].pixels);
}

}  // namespace
}  // namespace kest::gfx
