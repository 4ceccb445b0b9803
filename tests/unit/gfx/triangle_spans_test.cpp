// The covered span of each triangle row against a pixel-by-pixel walk with
// the exact inside rule (both windings, edges inclusive, first run from the
// left): the closed-form rows of one-winding triangles must find exactly
// the same pixels, for ordinary, thin, tiny, off-frame and huge triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gfx/triangle_spans.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

// The first run of inside pixels of row py, walking every pixel of the box.
bool walked_span(const TriangleSetup& t, int py, int& first, int& last) {
  TriangleRow row;
  row.t = &t;
  float pyc = static_cast<float>(py) + 0.5f;
  for (int k = 0; k < 3; ++k) row.c[k] = (pyc - t.ay[k]) * t.ex[k];
  int px = t.min_x;
  while (px <= t.max_x && !row.inside(px)) ++px;
  if (px > t.max_x) return false;
  first = px;
  while (px + 1 <= t.max_x && row.inside(px + 1)) ++px;
  last = px;
  return true;
}

// Compares every row of the triangle; returns the winding the set-up chose.
float expect_same_rows(const Canvas& canvas, const float x[3], const float y[3]) {
  TriangleSetup t;
  if (!setup_triangle(canvas, x, y, t)) return 0;
  TriangleRow row;
  for (int py = t.min_y; py <= t.max_y; ++py) {
    int f0 = 0, l0 = 0, f1 = 0, l1 = 0;
    bool walked = walked_span(t, py, f0, l0);
    bool found = triangle_row_span(t, py, row, f1, l1);
    EXPECT_EQ(found, walked) << "row " << py << " of (" << x[0] << ", " << y[0] << ") (" << x[1]
                             << ", " << y[1] << ") (" << x[2] << ", " << y[2] << ")";
    if (found && walked) {
      EXPECT_EQ(f1, f0) << "row " << py;
      EXPECT_EQ(l1, l0) << "row " << py;
    }
  }
  return t.sign;
}

TEST(TriangleRowSpan, MatchesThePixelWalkForRandomTriangles) {
  FrameBuffer frame = testing::make_frame(160, 120);
  const Canvas canvas = whole_frame(frame);
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> pos(-40, 200), unit(0, 1);
  int one_winding = 0;
  for (int i = 0; i < 3000; ++i) {
    float x[3], y[3];
    for (int k = 0; k < 3; ++k) x[k] = pos(rng), y[k] = pos(rng) * 0.75f;
    switch (i % 5) {
      case 1:  // tiny
        for (int k = 1; k < 3; ++k) x[k] = x[0] + unit(rng) * 4, y[k] = y[0] + unit(rng) * 4;
        break;
      case 2:  // thin: the third vertex almost on the first edge
        x[2] = x[0] + (x[1] - x[0]) * 0.37f + unit(rng) * 1e-3f;
        y[2] = y[0] + (y[1] - y[0]) * 0.37f;
        break;
      case 3:  // on pixel centres and grid lines
        for (int k = 0; k < 3; ++k) {
          x[k] = std::floor(x[k]) + 0.5f * static_cast<float>(i % 2);
          y[k] = std::floor(y[k]) + 0.5f;
        }
        break;
      default:
        break;
    }
    if (expect_same_rows(canvas, x, y) != 0) ++one_winding;
  }
  // Most triangles take the closed-form rows.
  EXPECT_GT(one_winding, 2000);
}

TEST(TriangleRowSpan, HugeFarAndBandedTrianglesMatchThePixelWalk) {
  FrameBuffer frame = testing::make_frame(64, 64);
  const Canvas canvas = whole_frame(frame);
  const Canvas band = canvas_rows(canvas, 20, 37);
  const float cases[][6] = {
      {-1e9f, -1e9f, 1e9f, -1e9f, 0, 1e9f}, {-3e38f, -3e38f, 3e38f, -3e38f, 0, 3e38f},
      {1e7f, 5, -1e7f, 6, 30, 40},          {0.5f, 0.5f, 63.5f, 0.5f, 0.5f, 63.5f},
      {0, 0, 64, 64.000001f, 0, 0.0001f},   {10, 10, 10, 10, 10, 10},
      {3, 60, 60, 3, 31.5f, 31.5f},         {-5, 32, 70, 32.25f, 30, 31.75f},
  };
  for (const auto& c : cases) {
    const float x[3] = {c[0], c[2], c[4]}, y[3] = {c[1], c[3], c[5]};
    const float xr[3] = {c[0], c[4], c[2]}, yr[3] = {c[1], c[5], c[3]};
    expect_same_rows(canvas, x, y);
    expect_same_rows(canvas, xr, yr);
    expect_same_rows(band, x, y);
  }
}

// Triangles at most 16 columns wide take every column of a row at once: the
// small faces of detailed meshes, slivers, boxes cut by the frame's sides,
// 1 to 17 columns wide, in both vertex orders.
TEST(TriangleRowSpan, NarrowTrianglesMatchThePixelWalk) {
  FrameBuffer frame = testing::make_frame(96, 64);
  const Canvas canvas = whole_frame(frame);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  int narrow = 0;
  for (int i = 0; i < 6000; ++i) {
    const float width = 0.2f + unit(rng) * 17, height = 0.2f + unit(rng) * 20;
    const float x0 = -6 + unit(rng) * 106, y0 = -4 + unit(rng) * 70;
    float x[3] = {x0, x0 + unit(rng) * width, x0 + width * (i % 3 == 0 ? 1.0f : unit(rng))};
    float y[3] = {y0, y0 + unit(rng) * height, y0 + height};
    if (i % 4 == 1) {  // on pixel centres and grid lines
      for (int k = 0; k < 3; ++k) x[k] = std::round(x[k] * 2) / 2, y[k] = std::round(y[k] * 2) / 2;
    } else if (i % 4 == 2) {  // a sliver
      x[2] = x[0] + (x[1] - x[0]) * 0.5f + unit(rng) * 1e-3f;
      y[2] = y[0] + (y[1] - y[0]) * 0.5f;
    }
    TriangleSetup t;
    if (setup_triangle(canvas, x, y, t) && narrow_triangle(t)) ++narrow;
    expect_same_rows(canvas, x, y);
    const float xr[3] = {x[0], x[2], x[1]}, yr[3] = {y[0], y[2], y[1]};
    expect_same_rows(canvas, xr, yr);
  }
  EXPECT_GT(narrow, 3000);
}

}  // namespace
}  // namespace kest::gfx
