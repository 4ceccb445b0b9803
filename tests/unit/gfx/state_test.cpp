// The drawing-state setters and the present-time road of the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "gfx/draw_state.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

// The table shows blend cut toward zero (2.7 gives 2) and held to 0..255 (300 and 1e300 give 255,
// -4 gives 0). It shows alpha held to 0..1, and NaN stored as 0 for both.
TEST(DrawState, SetBlendAndSetAlphaStoreLimitedValues) {
  struct Case {
    double blend;
    float alpha;
    std::uint8_t blend_stored;
    float alpha_stored;
  };
  const Case cases[] = {
      {300, -1, 255, 0},
      {2.7, 2, 2, 1},
      {-4, 0.25f, 0, 0.25f},
      {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {1e300, 0.5f, 255, 0.5f}};
  // Each case gets a new state and list, so no value carries over from an earlier case.
  for (const Case& c : cases) {
    DrawState s;
    DrawList list;
    set_blend(s, list, c.blend);
    set_alpha(s, list, c.alpha);
    EXPECT_EQ(s.blend, c.blend_stored) << c.blend;
    // The setters write the same limited value into the state and the list.
    EXPECT_EQ(list.blend, c.blend_stored);
    EXPECT_EQ(s.alpha, c.alpha_stored) << c.alpha;
    EXPECT_EQ(list.alpha, c.alpha_stored);
  }
}

// Two frames in a row check that a flush empties the items but keeps the list's alpha and blend,
// so items pushed in the next frame still carry them.
TEST(DrawState, ListValuesComeBackAfterEveryFlush) {
  DrawState s;
  DrawList list;
  set_alpha(s, list, 0.5f);
  set_blend(s, list, 1);
  FrameBuffer f = testing::make_frame(8, 8);
  bool clear_request = true;
  host::WorkerPool pool(1);
  for (int frame = 0; frame < 2; ++frame) {
    // The second argument is the depth; the three pairs after it are the triangle's corners.
    list.push_flat_triangle(0xFFFFFF, 1, 0, 0, 4, 0, 0, 4);
    EXPECT_EQ(list.items.back().alpha, 0.5f);
    EXPECT_EQ(list.items.back().blend, 1);
    // A true result means items were drawn. The nullptr means no depth buffer is used.
    ASSERT_TRUE(flush_pending(list, s, f, nullptr, clear_request, pool));
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(list.alpha, 0.5f);
    EXPECT_EQ(list.blend, 1);
    // The first flush uses up the clear request, and the second frame starts with it already
    // false.
    EXPECT_FALSE(clear_request);
  }
}

// With nothing queued, the flush returns false and touches nothing: the request stays set, the 16
// depth values stay 3.0 and no pixel leaves the fill colour.
TEST(DrawState, AnEmptyListLeavesFrameDepthAndRequest) {
  DrawState s;
  DrawList list;
  FrameBuffer f = testing::make_frame(4, 4, 0x222222);
  DepthBuffer depth(16, 3.0f);
  bool clear_request = true;
  host::WorkerPool pool(1);
  EXPECT_FALSE(flush_pending(list, s, f, &depth, clear_request, pool));
  EXPECT_TRUE(clear_request);
  EXPECT_EQ(depth, DepthBuffer(16, 3.0f));
  EXPECT_TRUE(testing::touched(f, 0x222222).empty());
}

TEST(LineHueCycle, ColourFollowsStartPointAndTime) {
  DrawList list;
  // With the cycle state at 0, push_line keeps the given colour and depth.
  set_line_hue_cycle_state(0);
  list.push_line(0x123456, 2, 0, 0, 5, 5);
  EXPECT_EQ(list.items.back().colour, 0x123456u);
  EXPECT_EQ(list.items.back().sort_depth, 2);
  LineHueCycle on{1.0, 100.0};
  Rgb at_origin = line_hue_colour(on, 100.0, 0, 0);
  EXPECT_EQ(at_origin, pack_rgb(127, 237, 17));  // sin 0, sin 2.0944, sin 4.1888
  // Changing either the time or the start point changes the colour.
  EXPECT_NE(line_hue_colour(on, 101.0, 0, 0), at_origin);
  EXPECT_NE(line_hue_colour(on, 100.0, 50, 50), at_origin);
  EXPECT_EQ(line_hue_colour(on, 50.0, 0, 0), at_origin);  // before the start counts as 0
}

// A fan of n vertices yields n - 2 triangles, at most 7. Triangle i joins p0, p(i+1) and p(i+2)
// and takes p0's colour and the list's current alpha and blend.
TEST(DrawListPushes, PolygonFansAndSortDepths) {
  DrawList list;
  list.alpha = 0.25f;
  list.blend = 3;
  std::vector<ScreenVertex> v;
  // Vertex i has x = i and depth i, so triangle i's mean depth is (0 + i+1 + i+2) / 3. For
  // example, i = 0 gives 1.
  for (int i = 0; i < 12; ++i) {
    v.push_back({static_cast<float>(i), static_cast<float>(i * i), static_cast<float>(i),
                 static_cast<Rgb>(0x100 * i)});
  }
  struct Case {
    std::size_t vertices, items;
  };
  // 12 vertices would make 10 triangles, but only 7 are pushed. Two vertices make none.
  for (Case c : {Case{2, 0}, Case{3, 1}, Case{9, 7}, Case{12, 7}}) {
    list.items.clear();
    list.push_polygon_fan(std::span(v.data(), c.vertices), true);
    ASSERT_EQ(list.items.size(), c.items) << c.vertices;
    for (std::size_t i = 0; i < c.items; ++i) {
      const DrawItem& it = list.items[i];
      EXPECT_EQ(it.kind, DrawKind::kShadedTriangle);
      EXPECT_EQ(it.v[0].x, 0);
      EXPECT_EQ(it.v[2].x, static_cast<float>(i + 2));
      EXPECT_EQ(it.colour, 0u);  // p0's colour
      EXPECT_EQ(it.band_count, 3u);
      EXPECT_EQ(it.sort_depth, (0 + static_cast<float>(i + 1) + static_cast<float>(i + 2)) / 3);
      EXPECT_TRUE(it.mark);
      EXPECT_EQ(it.alpha, 0.25f);
      EXPECT_EQ(it.blend, 3);
    }
  }
  list.items.clear();
  // The third number of each corner (1, 2, 6) averages to the sort depth 3. Plain triangles are
  // not marked.
  list.push_triangle(0xFF, 0, 0, 1, 1, 1, 2, 2, 2, 6);
  list.push_flat_triangle(0xFF, 7, 0, 0, 1, 1, 2, 2);
  EXPECT_EQ(list.items[0].sort_depth, 3);
  EXPECT_EQ(list.items[1].sort_depth, 7);
  EXPECT_EQ(list.items[1].v[2].depth, 7);
  EXPECT_FALSE(list.items[0].mark);
}

// Items are drawn from the largest sort depth down, and equal depths keep push order. The last one
// drawn at (1, 1) wins, because there is no depth buffer.
TEST(DrawListPushes, EqualSortDepthsDrawInPushOrder) {
  DrawState s;
  DrawList list;
  for (Rgb c : {0xFF0000u, 0x00FF00u, 0x0000FFu}) list.push_flat_triangle(c, 4, 0, 0, 8, 0, 0, 8);
  list.push_flat_triangle(0xFFFFFF, 2, 0, 0, 8, 0, 0, 8);  // nearer: drawn last
  list.push_flat_triangle(0x808080, 9, 0, 0, 8, 0, 0, 8);  // farther: drawn first
  FrameBuffer f = testing::make_frame(8, 8);
  bool clear_request = false;
  host::WorkerPool pool(1);
  flush_pending(list, s, f, nullptr, clear_request, pool);
  EXPECT_EQ(f.at(1, 1), 0xFFFFFFu);
  list.push_flat_triangle(0x808080, 9, 0, 0, 8, 0, 0, 8);
  for (Rgb c : {0xFF0000u, 0x00FF00u, 0x0000FFu}) list.push_flat_triangle(c, 4, 0, 0, 8, 0, 0, 8);
  flush_pending(list, s, f, nullptr, clear_request, pool);
  // Of the three items at depth 4, blue was pushed last, so it is drawn last.
  EXPECT_EQ(f.at(1, 1), 0x0000FFu);
}

TEST(Camera, TargetProjectsToTheCentre) {
  Camera cam;
  cam.target_x = 1;
  cam.target_y = 2;
  cam.target_z = 3;
  auto p = cam.project_point(1, 2, 3);
  EXPECT_EQ(p.x, 960);
  EXPECT_EQ(p.y, 540);
  EXPECT_EQ(p.depth, 0);
  auto q = cam.project_point(2, 2, 3);  // one unit right at distance 5
  // One unit of offset at distance 5 moves x by 1080 / 5. Screen offset shrinks with distance,
  // while the target itself reads depth 0.
  EXPECT_FLOAT_EQ(q.x, 960 + 1080.0f / 5);
}

}  // namespace
}  // namespace kest::gfx
