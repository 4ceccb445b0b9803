// Ambient occlusion on small depth fixtures: the occlusion map by hand, the
// smoothing and the multiply, marked pixels, occluders out of range, flat
// surfaces and the skip rules.
#include <gtest/gtest.h>

#include <limits>

#include "gfx/ambient_occlusion.hpp"
#include "gfx/colour.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

DepthBuffer flat_depth(int w, int h, float d) {
  return DepthBuffer(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), d);
}

// A 4 x 4 surface at depth 20 with one nearer pixel (1, 0) at depth 10.
DepthBuffer step_fixture(float near_depth) {
  DepthBuffer d = flat_depth(4, 4, 20);
  d[1] = near_depth;
  return d;
}

TEST(AmbientOcclusion, OcclusionMapByHand) {
  host::WorkerPool pool(1);
  const Plane map = ao_occlusion_map(step_fixture(10), 4, 4, 1, 12, 1, pool);
  ASSERT_EQ(map.width, 2);
  ASSERT_EQ(map.height, 2);
  // (0, 0): the tap (1, 0) sees the occluder once: 1 - (1 - 10/12) x 0.125 x 1.6.
  EXPECT_NEAR(map.at(0, 0), 1 - (1 - 10.0f / 12) * 0.2f, 1e-6);
  // (1, 0) is pixel (2, 0): the taps (-1, 0), (-0.707, +-0.707) all truncate to (1, 0).
  EXPECT_NEAR(map.at(1, 0), 1 - 3 * (1 - 10.0f / 12) * 0.2f, 1e-6);
  EXPECT_EQ(map.at(0, 1), 1.0f);
  EXPECT_EQ(map.at(1, 1), 1.0f);
}

TEST(AmbientOcclusion, DarkensUnmarkedPixelsOnly) {
  FrameBuffer f = testing::make_frame(4, 4, pack_rgb(200, 200, 200));
  f.pixels[5] = 0x00C8C8C8 | kMarkBit;
  host::WorkerPool pool(1);
  apply_ambient_occlusion(f, step_fixture(10), 1, 1, 12, pool);
  // The 2 x 2 smoothed map is the mean of all four entries everywhere: 0.9667.
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    EXPECT_EQ(f.pixels[i], i == 5 ? (0x00C8C8C8 | kMarkBit) : pack_rgb(193, 193, 193)) << i;
  }
}

TEST(AmbientOcclusion, OccludersOutsideTheWindowAddNothing) {
  host::WorkerPool pool(1);
  struct Case {
    float near_depth;
    bool occludes;
  } cases[] = {
      {8.0f, false},   // difference 12 = range
      {2.0f, false},   // beyond range
      {19.7f, false},  // 0.3 nearer: below the threshold 0.35 + 0.2 % of 20
      {19.5f, true},   // 0.5 nearer: counts, almost fully
  };
  for (const Case& c : cases) {
    const Plane map = ao_occlusion_map(step_fixture(c.near_depth), 4, 4, 1, 12, 1, pool);
    EXPECT_EQ(map.at(0, 0) < 1.0f, c.occludes) << c.near_depth;
  }
}

TEST(AmbientOcclusion, FlatSurfaceAndDefaultsLeaveTheFrame) {
  host::WorkerPool pool(2);
  FrameBuffer f = testing::make_frame(9, 7, 0x808080);
  apply_ambient_occlusion(f, flat_depth(9, 7, 5), 1, 6, 12, pool);
  EXPECT_TRUE(testing::touched(f, 0x808080).empty());
  apply_ambient_occlusion(f, step_fixture(10), 0, 6, 12, pool);  // strength 0: off
  EXPECT_TRUE(testing::touched(f, 0x808080).empty());
}

TEST(AmbientOcclusion, SkipRules) {
  host::WorkerPool pool(1);
  // 3 pixels wide: skipped even with a strong occluder.
  FrameBuffer narrow = testing::make_frame(3, 4, 0x808080);
  DepthBuffer d = flat_depth(3, 4, 20);
  d[1] = 10;
  apply_ambient_occlusion(narrow, d, 1, 1, 12, pool);
  EXPECT_TRUE(testing::touched(narrow, 0x808080).empty());
  // A depth buffer shorter than the frame: skipped.
  FrameBuffer f = testing::make_frame(4, 4, 0x808080);
  DepthBuffer shortd = step_fixture(10);
  shortd.pop_back();
  apply_ambient_occlusion(f, shortd, 1, 1, 12, pool);
  EXPECT_TRUE(testing::touched(f, 0x808080).empty());
  // The same buffer complete: darkened.
  apply_ambient_occlusion(f, step_fixture(10), 1, 1, 12, pool);
  EXPECT_FALSE(testing::touched(f, 0x808080).empty());
}

TEST(AmbientOcclusion, BackgroundDarkenedOnlyThroughTheSmoothing) {
  host::WorkerPool pool(1);
  // Left half background, right half a surface at 20 with a nearer column.
  const int w = 8, h = 4;
  DepthBuffer d = flat_depth(w, h, kInf);
  for (int y = 0; y < h; ++y) {
    for (int x = 4; x < w; ++x) d[static_cast<std::size_t>(y * w + x)] = x == 5 ? 10.0f : 20.0f;
  }
  const Plane map = ao_occlusion_map(d, w, h, 1, 12, 1, pool);
  EXPECT_EQ(map.at(0, 0), 1.0f);  // background keeps 1
  EXPECT_EQ(map.at(1, 0), 1.0f);
  EXPECT_LT(map.at(2, 0), 1.0f);  // pixel (4, 0) sees the column at 5
  const Plane smooth = ao_smooth_map(map, pool);
  EXPECT_EQ(smooth.at(0, 0), 1.0f);
  EXPECT_LT(smooth.at(1, 0), 1.0f);  // background next to the crease
  // An odd width samples the last column: 5 wide -> 3 entries, the last at x = 4.
  DepthBuffer odd = flat_depth(5, 4, 20);
  odd[3] = 10;  // pixel (3, 0), one left of column 4
  const Plane m5 = ao_occlusion_map(odd, 5, 4, 1, 12, 1, pool);
  ASSERT_EQ(m5.width, 3);
  EXPECT_LT(m5.at(2, 0), 1.0f);
}

}  // namespace
}  // namespace kest::gfx
