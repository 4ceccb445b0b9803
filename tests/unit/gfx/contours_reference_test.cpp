// The anti-aliased contour fill against a plain reference that accumulates
// every sample line's spans cell by cell: shapes whose rows hold fully
// covered runs, several spans, crossings inside one cell, clipping and both
// modes must give the same words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "gfx/blend.hpp"
#include "gfx/contours.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

struct RefCrossing {
  float x;
  int direction;
};

// Every sample line's crossings sorted stably by x, each span's cells
// accumulated in order, then every covered cell written.
void reference_fill(FrameBuffer& frame, Rgb colour, bool additive,
                    const std::vector<Contour>& contours) {
  struct E {
    float y_top, y_bottom, x_top, dxdy;
    int direction;
  };
  std::vector<E> edges;
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  bool any = false;
  for (const Contour& c : contours) {
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
      Point2 a = c[i], b = c[i + 1];
      if (!any) min_x = max_x = a.x, min_y = max_y = a.y, any = true;
      min_x = std::min({min_x, a.x, b.x});
      max_x = std::max({max_x, a.x, b.x});
      min_y = std::min({min_y, a.y, b.y});
      max_y = std::max({max_y, a.y, b.y});
      if (std::fabs(static_cast<double>(a.y) - b.y) < 1e-9) continue;
      bool down = a.y < b.y;
      Point2 top = down ? a : b, bottom = down ? b : a;
      edges.push_back(
          {top.y, bottom.y, top.x, (bottom.x - top.x) / (bottom.y - top.y), down ? 1 : -1});
    }
  }
  if (edges.empty()) return;
  int col0 = std::max(static_cast<int>(std::floor(min_x)), 0);
  int col1 = std::min(static_cast<int>(std::ceil(max_x)), frame.width);
  int row0 = std::max(static_cast<int>(std::floor(min_y)), 0);
  int row1 = std::min(static_cast<int>(std::ceil(max_y)), frame.height);
  if (col0 >= col1 || row0 >= row1) return;
  const int cells = col1 - col0;
  std::vector<float> cov(static_cast<std::size_t>(cells));
  for (int y = row0; y < row1; ++y) {
    std::fill(cov.begin(), cov.end(), 0.0f);
    for (int k = 0; k < 4; ++k) {
      float sy = static_cast<float>(y) + (static_cast<float>(k) + 0.5f) * 0.25f;
      std::vector<RefCrossing> xs;
      for (const E& e : edges) {
        if (e.y_top <= sy && sy < e.y_bottom)
          xs.push_back({e.x_top + (sy - e.y_top) * e.dxdy, e.direction});
      }
      std::stable_sort(xs.begin(), xs.end(),
                       [](const RefCrossing& a, const RefCrossing& b) { return a.x < b.x; });
      int winding = 0;
      for (std::size_t m = 0; m + 1 < xs.size(); ++m) {
        winding += xs[m].direction;
        if (winding == 0) continue;
        float start =
            std::clamp(xs[m].x - static_cast<float>(col0), 0.0f, static_cast<float>(cells));
        float end =
            std::clamp(xs[m + 1].x - static_cast<float>(col0), 0.0f, static_cast<float>(cells));
        if (!(end > start)) continue;
        int cs = static_cast<int>(start), ce = static_cast<int>(end);
        if (cs == ce) {
          cov[static_cast<std::size_t>(cs)] += (end - start) * 0.25f;
          continue;
        }
        cov[static_cast<std::size_t>(cs)] += (static_cast<float>(cs) + 1 - start) * 0.25f;
        for (int c = cs + 1; c < ce; ++c) cov[static_cast<std::size_t>(c)] += 0.25f;
        if (ce < cells) cov[static_cast<std::size_t>(ce)] += (end - static_cast<float>(ce)) * 0.25f;
      }
    }
    for (int c = 0; c < cells; ++c) {
      float v = cov[static_cast<std::size_t>(c)];
      if (!(v > 0)) continue;
      std::uint32_t& word =
          frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                       static_cast<std::size_t>(col0 + c)];
      word = blend_word(word, colour, std::min(v, 1.0f), additive ? kBlendAdditive : kBlendNormal,
                        false) |
             kMarkBit;
    }
  }
}

Contour polygon(std::mt19937& rng, float cx, float cy, float radius, int points) {
  std::uniform_real_distribution<float> jitter(0.3f, 1.0f);
  Contour c;
  for (int i = 0; i < points; ++i) {
    float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(points);
    float r = radius * jitter(rng);
    c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  c.push_back(c.front());
  return c;
}

Contour rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

TEST(FillContoursReference, SameWordsAsCellByCellAccumulation) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-20.0f, 140.0f), size(0.2f, 60.0f);
  std::uniform_int_distribution<int> points(3, 24), colour(0, 0xFFFFFF);
  for (int round = 0; round < 300; ++round) {
    std::vector<Contour> shapes;
    int count = 1 + round % 4;
    for (int i = 0; i < count; ++i) {
      if (round % 3 == 0) {
        float x = pos(rng), y = pos(rng);
        shapes.push_back(rect(x, y, x + size(rng), y + size(rng)));
      } else {
        shapes.push_back(polygon(rng, pos(rng), pos(rng), size(rng), points(rng)));
      }
    }
    const bool additive = round % 5 == 1;
    const Rgb c = static_cast<Rgb>(colour(rng));
    FrameBuffer fast = testing::make_frame(120, 100, 0x304050);
    FrameBuffer slow = testing::make_frame(120, 100, 0x304050);
    fill_contours(whole_frame(fast), c, additive, shapes);
    reference_fill(slow, c, additive, shapes);
    ASSERT_EQ(fast.pixels, slow.pixels) << "round " << round;
  }
}

TEST(FillContoursReference, PanelsWithFullRowsAndThinGaps) {
  // A chamfered panel (vertical sides: whole rows of full cells), a comb of
  // bars a fraction of a cell apart and a bar whose sides fall in one cell.
  std::vector<std::vector<Contour>> cases = {
      {{{10.5f, 2},
        {90.25f, 2},
        {98, 9.75f},
        {98, 70},
        {90, 77.5f},
        {10, 77.5f},
        {2.5f, 70},
        {2.5f, 10},
        {10.5f, 2}}},
      {rect(3.1f, 3, 3.6f, 40), rect(3.8f, 3, 9.2f, 40), rect(9.3f, 5.5f, 30.05f, 33.3f)},
      {rect(-5, -5, 200, 200)},
      {rect(20.2f, 10.1f, 20.7f, 50.9f), rect(0, 0, 60, 60), rect(10, 10, 50, 50)},
      // Meter bars of fractional width and height (rows below a bar's top
      // reuse the top row's coverage), bars stacked on one another (the
      // edges change mid-row) and a bar narrower than one cell.
      {rect(1.3f, 50.6f, 3.74f, 78.2f), rect(5.74f, 20.1f, 8.18f, 78.2f),
       rect(10.18f, 64.9f, 12.62f, 78.2f)},
      {rect(40.25f, 5, 70.75f, 20.5f), rect(40.25f, 20.5f, 70.75f, 45.25f),
       rect(42.5f, 45.25f, 68.1f, 60)},
      {rect(30.6f, 10, 31.1f, 60), rect(33.9f, 12.5f, 34.05f, 58)},
  };
  for (bool additive : {false, true}) {
    for (const auto& shapes : cases) {
      FrameBuffer fast = testing::make_frame(100, 80, 0x102030);
      FrameBuffer slow = testing::make_frame(100, 80, 0x102030);
      fill_contours(whole_frame(fast), 0xC08040, additive, shapes);
      reference_fill(slow, 0xC08040, additive, shapes);
      EXPECT_EQ(fast.pixels, slow.pixels);
    }
  }
}

}  // namespace
}  // namespace kest::gfx
