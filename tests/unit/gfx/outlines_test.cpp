// Depth-edge outlines: disc radius from the width, coverage at the rim, the
// first disc in scan order wins, silhouettes against the background, marked
// pixels kept, and the skip rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gfx/colour.hpp"
#include "gfx/outlines.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Background at +infinity with the given pixels at depth 1.
DepthBuffer objects(int w, int h, std::initializer_list<std::pair<int, int>> pixels) {
  DepthBuffer d(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kInf);
  for (auto [x, y] : pixels) d[static_cast<std::size_t>(y * w + x)] = 1.0f;
  return d;
}

std::set<std::pair<int, int>> marked(const FrameBuffer& f) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (f.at(x, y) & kMarkBit) out.insert({x, y});
    }
  }
  return out;
}

std::set<std::pair<int, int>> disc(int cx, int cy, int r) {
  std::set<std::pair<int, int>> out;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (dx * dx + dy * dy <= r * r) out.insert({cx + dx, cy + dy});
    }
  }
  return out;
}

TEST(Outlines, WidthTenPaintsRadiusSix) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(20, 20);
  paint_depth_outlines(f, objects(20, 20, {{10, 10}}), 10, 0xFF0000, 0.05f, pool);
  std::set<std::pair<int, int>> inside = disc(10, 10, 6);
  for (auto rim : {std::pair{10, 4}, {10, 16}, {4, 10}, {16, 10}}) inside.erase(rim);
  EXPECT_EQ(marked(f), inside);  // the four rim pixels of coverage 0 are left alone
  EXPECT_EQ(f.at(10, 10), 0xFF0000u | kMarkBit);
  EXPECT_EQ(f.at(10, 4), 0u);
}

TEST(Outlines, NarrowWidthPaintsOneHalfCoveredPixel) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(8, 8);
  paint_depth_outlines(f, objects(8, 8, {{3, 3}}), 0.2f, 0xFF0000, 0.05f, pool);
  EXPECT_EQ(marked(f), (std::set<std::pair<int, int>>{{3, 3}}));
  EXPECT_EQ(f.at(3, 3), pack_rgb(127, 0, 0) | kMarkBit);
}

TEST(Outlines, FirstDiscInScanOrderWins) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(12, 12);
  // Width 2: (6, 5) is reached first by the disc of (5, 5) at coverage
  // sqrt(3) / 2 and keeps that mix, though its own disc would paint it fully.
  paint_depth_outlines(f, objects(12, 12, {{5, 5}, {6, 5}}), 2, 0xFFFFFF, 0.05f, pool);
  EXPECT_EQ(f.at(5, 5), 0xFFFFFFu | kMarkBit);
  EXPECT_EQ(f.at(6, 5), pack_rgb(220, 220, 220) | kMarkBit);
  // (7, 5) is passed by the first disc at coverage 0 and painted by the second.
  EXPECT_EQ(f.at(7, 5), pack_rgb(220, 220, 220) | kMarkBit);
  EXPECT_EQ(f.at(3, 5), 0u);
}

// The ring of a 10 x 10 square: every pixel of its edge is painted at whole
// widths too (a disc's rim of coverage 0 once marked the next edge pixel,
// which then never painted itself).
TEST(Outlines, WholeWidthsOutlineTheWholeSquare) {
  DepthBuffer depth(20 * 20, kInf);
  for (int y = 5; y < 15; ++y) {
    for (int x = 5; x < 15; ++x) depth[static_cast<std::size_t>(y * 20 + x)] = 1.0f;
  }
  for (float width : {1.0f, 2.0f, 1.5f}) {
    host::WorkerPool pool(2);
    FrameBuffer f = testing::make_frame(20, 20);
    paint_depth_outlines(f, depth, width, 0xFF0000, 0.05f, pool);
    for (int y = 5; y < 15; ++y) {
      for (int x = 5; x < 15; ++x) {
        const bool edge = x == 5 || x == 14 || y == 5 || y == 14;
        if (!edge) continue;
        // Fully painted at width 1; painted in part where an earlier disc reached it.
        EXPECT_GE(red_of(f.at(x, y)), width == 1.0f ? 255u : 1u) << width << " " << x << "," << y;
        EXPECT_TRUE(f.at(x, y) & kMarkBit);
      }
    }
    for (std::uint32_t p : f.pixels) {
      if (p & kMarkBit) {
        EXPECT_NE(p & 0xFFFFFFu, 0u) << width;  // nothing marked unpainted
      }
    }
  }
}

TEST(Outlines, SilhouetteFollowsTheObjectEdge) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(9, 9);
  std::initializer_list<std::pair<int, int>> block = {{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4},
                                                      {5, 4}, {3, 5}, {4, 5}, {5, 5}};
  const DepthBuffer d = objects(9, 9, block);
  const auto edges = find_depth_edges(d, 9, 9, 1, 0.05f, pool);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool inside = x >= 3 && x <= 5 && y >= 3 && y <= 5;
      const bool edge = inside && !(x == 4 && y == 4);  // background never starts a disc
      EXPECT_EQ(edges[static_cast<std::size_t>(y * 9 + x)], edge ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(Outlines, MarkedPixelsAreNeverPainted) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(20, 20);
  f.pixels[10 * 20 + 11] = 0x00FF00 | kMarkBit;
  paint_depth_outlines(f, objects(20, 20, {{10, 10}}), 3, 0xFF0000, 0.05f, pool);
  EXPECT_EQ(f.at(11, 10), 0x00FF00u | kMarkBit);
  EXPECT_EQ(f.at(9, 10), pack_rgb(240, 0, 0) | kMarkBit);  // coverage sqrt(8) / 3
}

TEST(Outlines, SkipRules) {
  host::WorkerPool pool(1);
  const DepthBuffer d = objects(8, 8, {{3, 3}});
  FrameBuffer f = testing::make_frame(8, 8);
  paint_depth_outlines(f, d, 0, 0xFF0000, 0.05f, pool);  // width 0: off
  DepthBuffer shortd = d;
  shortd.pop_back();
  paint_depth_outlines(f, shortd, 2, 0xFF0000, 0.05f, pool);  // short depth buffer
  paint_depth_outlines(f, DepthBuffer(), 2, 0xFF0000, 0.05f, pool);
  paint_depth_outlines(f, d, 4, 0xFF0000, 0.05f, pool);  // R = 4: 4 >= 8 - 4
  EXPECT_TRUE(testing::touched(f).empty());
  paint_depth_outlines(f, d, 3, 0xFF0000, 0.05f, pool);  // R = 3 fits
  EXPECT_FALSE(testing::touched(f).empty());
}

// The step as written: every edge pixel in scan order paints its disc.
void paint_in_scan_order(FrameBuffer& f, const DepthBuffer& depth, float width, Rgb colour,
                         float threshold) {
  const int w = f.width, h = f.height;
  const float r = std::clamp(width, 0.5f, 6.0f);
  const int big_r = static_cast<int>(std::ceil(r));
  const float r2 = r * r, rmax = std::max(r, 1.0f);
  auto d = [&](int x, int y) { return depth[static_cast<std::size_t>(y * w + x)]; };
  for (int y = big_r; y < h - big_r; ++y) {
    for (int x = big_r; x < w - big_r; ++x) {
      const float c = d(x, y);
      if (!std::isfinite(c)) continue;
      float e = 0;
      for (float n : {d(x, y - 1), d(x, y + 1), d(x - 1, y), d(x + 1, y)}) {
        if (std::fabs(c - n) > e) e = std::fabs(c - n);
      }
      if (e < threshold) continue;
      for (int dy = -big_r; dy <= big_r; ++dy) {
        for (int dx = -big_r; dx <= big_r; ++dx) {
          const auto q = static_cast<float>(dx * dx + dy * dy);
          std::uint32_t& p = f.pixels[static_cast<std::size_t>((y + dy) * w + x + dx)];
          if (q > r2 || (p & kMarkBit)) continue;
          const float a = std::min(1.0f, std::sqrt(r2 - q) / rmax);
          if (a <= 0) continue;  // coverage 0: neither painted nor marked
          if (a >= 0.999f) {
            p = colour | kMarkBit;
            continue;
          }
          auto mix = [a](std::uint32_t o, std::uint32_t c) {
            return static_cast<std::uint32_t>(static_cast<float>(o) * (1 - a) +
                                              static_cast<float>(c) * a);
          };
          p = pack_rgb(mix(red_of(p), red_of(colour)), mix(green_of(p), green_of(colour)),
                       mix(blue_of(p), blue_of(colour))) |
              kMarkBit;
        }
      }
    }
  }
}

// Rows are painted in parallel: overlapping discs must still resolve as in
// one scan, for every width and worker count.
TEST(Outlines, RowsInParallelMatchOneScan) {
  std::mt19937 rng(9);
  const int w = 90, h = 70;
  DepthBuffer depth(static_cast<std::size_t>(w * h), kInf);
  for (float& v : depth) {
    if (rng() % 4) v = static_cast<float>(rng() % 8);
  }
  FrameBuffer start = testing::make_frame(w, h);
  for (auto& p : start.pixels)
    p = (static_cast<std::uint32_t>(rng()) & 0xFFFFFF) | (rng() % 9 == 0 ? kMarkBit : 0);
  for (float width : {0.3f, 1.0f, 1.5f, 2.5f, 6.0f}) {
    FrameBuffer expected = start;
    paint_in_scan_order(expected, depth, width, 0x336699, 0.5f);
    for (std::size_t workers : {1, 2, 8}) {
      host::WorkerPool pool(workers);
      FrameBuffer f = start;
      paint_depth_outlines(f, depth, width, 0x336699, 0.5f, pool);
      ASSERT_EQ(f.pixels, expected.pixels) << width << " " << workers;
    }
  }
}

}  // namespace
}  // namespace kest::gfx
