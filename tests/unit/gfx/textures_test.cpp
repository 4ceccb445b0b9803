// Scattered points, nearest-point search, texture rectangles, the tone ramp
// and the identifier sanitiser.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "gfx/textures.hpp"

namespace kest::gfx {
namespace {

// A start not below the end gives no points. Point k is the same whichever range asks for it, so
// part[0] equals all[4]. Every coordinate lies in 0..1, and the seed changes the points.
TEST(ScatterPoints, DeterministicAndIndependentOfTheRange) {
  EXPECT_TRUE(scatter_points_2d(7, 5, 5).empty());
  EXPECT_TRUE(scatter_points_2d(7, 6, 5).empty());
  auto all = scatter_points_2d(7, 0, 10);
  auto part = scatter_points_2d(7, 4, 6);
  ASSERT_EQ(all.size(), 10u);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(all[4].x, part[0].x);
  EXPECT_EQ(all[5].y, part[1].y);
  for (Point2 p : all) {
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LE(p.x, 1.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.y, 1.0f);
  }
  EXPECT_NE(scatter_points_2d(8, 0, 1)[0].x, all[0].x);
}

// At (1, 0) all three points lie at squared distance 1, so the first wins; its index is the base
// 10 plus its position. At y = 0.9 the point (1, 1) is nearest, giving 12. With no points the
// index is 0, not the base, and the distance is the float maximum.
TEST(NearestPoint, FirstOfEqualMinimaWins) {
  std::vector<Point2> pts = {{0, 0}, {2, 0}, {1, 1}};
  NearestPoint n = nearest_point_index(pts, 10, 1, 0);
  EXPECT_EQ(n.index, 10u);
  EXPECT_FLOAT_EQ(n.distance_sq, 1);
  EXPECT_EQ(nearest_point_index(pts, 10, 1, 0.9f).index, 12u);
  NearestPoint none = nearest_point_index({}, 3, 0, 0);
  EXPECT_EQ(none.index, 0u);
  EXPECT_EQ(none.distance_sq, std::numeric_limits<float>::max());
}

// The bucket grid answers what the plain scan answers, index and distance,
// ties included: scattered points of every size up to the Voronoi bound,
// points on bucket edges and at 1, repeated points, queries on edges.
TEST(NearestPoint, GridAnswersAsThePlainScan) {
  std::vector<std::vector<Point2>> sets;
  for (std::uint32_t n : {0u, 1u, 5u, 64u, 65u, 300u, 4099u, 65536u}) {
    sets.push_back(scatter_points_2d(n, 0, n));
  }
  // These are 17 x 17 points on multiples of 1/16, including 1.0.
  std::vector<Point2> edges;
  for (int k = 0; k <= 16; ++k) {
    for (int m = 0; m <= 16; ++m) edges.push_back({k / 16.0f, m / 16.0f});
  }
  sets.push_back(edges);
  std::vector<Point2> repeated;
  // The 200 points share only 35 positions, so many queries meet ties.
  for (int k = 0; k < 200; ++k) repeated.push_back({(k % 7) / 7.0f, (k % 5) / 5.0f});
  sets.push_back(repeated);
  // The queries are 3000 scattered points plus points along y = 0.5, the line x = 1 and the
  // diagonal.
  std::vector<Point2> queries = scatter_points_2d(99, 0, 3000);
  for (int k = 0; k <= 32; ++k) {
    queries.push_back({k / 32.0f, 0.5f});
    queries.push_back({1.0f, k / 32.0f});
    queries.push_back({k / 32.0f, k / 32.0f});
  }
  for (const std::vector<Point2>& points : sets) {
    const NearestPointGrid grid(points);
    for (Point2 q : queries) {
      NearestPoint plain = nearest_point_index(points, 0, q.x, q.y);
      NearestPoint fast = grid.nearest(q.x, q.y);
      ASSERT_EQ(fast.index, plain.index) << points.size() << " " << q.x << " " << q.y;
      // The distances must match exactly, so the grid has to compute each one as the plain scan
      // does.
      ASSERT_EQ(fast.distance_sq, plain.distance_sq) << points.size();
    }
  }
}

// Negative and NaN positions become 0, and too-large ones become the unsigned 32-bit maximum.
// Widths and heights of 0 or below become 1.
TEST(TextureRect, SaturatesAndKeepsSizesPositive) {
  TextureRect r = texture_rect(10, 0, 256, 256);
  EXPECT_EQ(r.x, 10u);
  EXPECT_EQ(r.width, 256u);
  EXPECT_EQ(texture_rect(0, 0, -5, 0).width, 1u);
  EXPECT_EQ(texture_rect(0, 0, 1, 0).height, 1u);
  EXPECT_EQ(texture_rect(-3, std::numeric_limits<double>::quiet_NaN(), 1, 1).y, 0u);
  EXPECT_EQ(texture_rect(1e20, 0, 1, 1).x, 4294967295u);
}

TEST(ToneRamp, DefaultsAndStops) {
  ToneRamp r = reset_tone_ramp();
  ASSERT_EQ(r.stops.size(), 4u);
  EXPECT_FLOAT_EQ(r.stops[0].value, 0.08f);
  EXPECT_FALSE(r.bezier);
  EXPECT_FLOAT_EQ(r.softness, 0.32f);
  EXPECT_FLOAT_EQ(r.highlight_keep, 0.65f);
  // Position 2 is held to 1.0. A stop at a position already used goes after the existing one.
  add_tone_stop(r, 2, 0.3f);
  EXPECT_FLOAT_EQ(r.stops.back().position, 1.0f);
  EXPECT_FLOAT_EQ(r.stops.back().value, 0.3f);  // after the old stop at 1.0
  add_tone_stop(r, 0.25f, 0.9f);
  // The new 0.9 lands at index 2, behind the default second stop.
  EXPECT_FLOAT_EQ(r.stops[1].value, 0.5f);
  EXPECT_FLOAT_EQ(r.stops[2].value, 0.9f);
  set_tone_bezier(r, 0.1f, 0.2f);
  EXPECT_TRUE(r.bezier);
  EXPECT_FLOAT_EQ(r.bezier_c2, 0.2f);
}

// Any character that is not a letter or digit, in any script, becomes one underscore. An empty
// name stays empty.
TEST(SanitizeIdentifier, KeepsLettersAndDigitsOfEveryScript) {
  EXPECT_EQ(sanitize_identifier("my shot!"), "my_shot_");
  EXPECT_EQ(sanitize_identifier("café"), "café");
  EXPECT_EQ(sanitize_identifier("ภาพ١٢"), "ภาพ١٢");
  EXPECT_EQ(sanitize_identifier("a/b.c"), "a_b_c");
  EXPECT_EQ(sanitize_identifier(""), "");
}

}  // namespace
}  // namespace kest::gfx
