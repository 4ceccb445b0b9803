// Draw items through the rasteriser and the flush: translucency threshold,
// depth test, tone bands, marks, lines, sorting, band counts, and frames that
// do not depend on the number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "gfx/blend.hpp"
#include "gfx/draw_state.hpp"
#include "gfx/gradients.hpp"
#include "gfx/raster.hpp"
#include "gfx/shapes2d.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

using testing::make_frame;
using testing::touched;
// Cleared depth value, so any finite depth passes the strict less-than test; tests also use it to
// mean "never written".
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds one flat triangle by pushing into a throwaway DrawList and returning a copy of its first
// item. The list's alpha and blend are set before the push so they end up on the item.
DrawItem flat(float x0, float y0, float x1, float y1, float x2, float y2, float depth, Rgb colour,
              float alpha = 1, std::uint8_t blend = 0) {
  DrawList list;
  list.alpha = alpha;
  list.blend = blend;
  list.push_flat_triangle(colour, depth, x0, y0, x1, y1, x2, y2);
  return list.items[0];
}

// Builds a shaded right triangle with 16-pixel legs at depth 1, one colour per corner, through
// push_polygon_fan; the tests use only the first pushed item. Vertex fields are x, y, depth,
// colour.
DrawItem shaded(Rgb c0, Rgb c1, Rgb c2, std::uint32_t bands, bool mark, float alpha = 1) {
  DrawList list;
  list.alpha = alpha;
  const ScreenVertex v[3] = {{0, 0, 1, c0}, {16, 0, 1, c1}, {0, 16, 1, c2}};
  list.push_polygon_fan(v, mark, bands);
  return list.items[0];
}

// Two alphas either side of the opaque threshold. At 0.9995 the item counts as opaque: it writes
// depth 2 and the unblended white. At 0.998 it is translucent: depth stays kInf and white is
// blended onto black, giving 255 * 0.998 = 254.49 per channel.
TEST(RasterDrawItem, AlphaThresholdDecidesDepthWrites) {
  for (float alpha : {0.9995f, 0.998f}) {
    FrameBuffer f = make_frame(8, 8);
    DepthBuffer depth(64, kInf);
    raster_draw_item(flat(0, 0, 8, 0, 0, 8, 2, 0xFFFFFF, alpha), whole_frame(f), depth.data(),
                     false);
    // Exact float comparison works here because alpha comes from the same literal list.
    bool opaque = alpha == 0.9995f;
    EXPECT_EQ(depth[0], opaque ? 2.0f : kInf) << alpha;
    EXPECT_EQ(f.at(0, 0), opaque ? 0xFFFFFFu : 0xFEFEFEu) << alpha;  // 254.49 truncated
  }
}

// Same triangle three times. Blue at depth 2 wins, green at the equal depth 2 loses, and green at
// the nearer depth 1 wins.
TEST(RasterDrawItem, DepthTestIsStrict) {
  FrameBuffer f = make_frame(8, 8);
  DepthBuffer depth(64, kInf);
  Canvas c = whole_frame(f);
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, 2, 0x0000FF), c, depth.data(), false);
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, 2, 0x00FF00), c, depth.data(), false);
  EXPECT_EQ(f.at(1, 1), 0x0000FFu);
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, 1, 0x00FF00), c, depth.data(), false);
  EXPECT_EQ(f.at(1, 1), 0x00FF00u);
  // Equal depth never overwrites, whatever the weights round to.
  FrameBuffer g = make_frame(64, 64);
  // A second frame whose triangle has fractional, off-frame corners, so interpolated depths are
  // not exact.
  DepthBuffer dg(64 * 64, kInf);
  // Opaque blue at depth 0.3 first. Then a translucent green with the same vertex order shows that
  // translucent items also depth-test. Then red with the corners rotated, so the edge values are
  // worked in a different order; both must lose on equal depth.
  raster_draw_item(flat(-3.3f, 1.7f, 70.1f, 5.9f, 9.3f, 66.6f, 0.3f, 0x0000FF), whole_frame(g),
                   dg.data(), false);
  raster_draw_item(flat(-3.3f, 1.7f, 70.1f, 5.9f, 9.3f, 66.6f, 0.3f, 0x00FF00, 0.5f),
                   whole_frame(g), dg.data(), false);
  raster_draw_item(flat(70.1f, 5.9f, 9.3f, 66.6f, -3.3f, 1.7f, 0.3f, 0xFF0000), whole_frame(g),
                   dg.data(), false);
  // Guards the loop below: the blue area must be large for the per-pixel check to mean anything.
  EXPECT_TRUE(touched(g, 0).size() > 1000);
  for (auto [x, y] : touched(g, 0)) ASSERT_EQ(g.at(x, y), 0x0000FFu) << x << "," << y;
  // A NaN depth fails the test everywhere.
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, std::nanf(""), 0xFF0000), c, depth.data(), false);
  // Still the green from the depth-1 draw: the NaN item changed nothing.
  EXPECT_EQ(f.at(1, 1), 0x00FF00u);
}

// Translucent white at depth 1, then opaque blue at depth 5 behind it.
TEST(RasterDrawItem, TranslucentBlendsButLeavesDepth) {
  FrameBuffer f = make_frame(8, 8);
  DepthBuffer depth(64, kInf);
  Canvas c = whole_frame(f);
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, 1, 0xFFFFFF, 0.5f), c, depth.data(), false);
  // Index 9 is pixel (1,1) in the 8-wide buffer (1 * 8 + 1); it was never written.
  EXPECT_EQ(depth[9], kInf);
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, 5, 0x0000FF), c, depth.data(), false);
  EXPECT_EQ(f.at(1, 1), 0x0000FFu);  // the opaque item behind still draws over it
}

// The frame is filled with a word that has the top byte set above the colour. The expected result
// has no top byte, which is the cleared mark in the test name.
TEST(RasterDrawItem, AdditiveFlatTriangleAddsHalfAndClearsMark) {
  FrameBuffer f = make_frame(8, 8, 0x01F01010);
  // Blend code 1 at alpha 0.5, no depth buffer. Halving truncates: 0x40 becomes 32, 0xFF becomes
  // 127 and 0x81 becomes 64. The red sum 240 + 32 = 272 saturates at 255.
  raster_draw_item(flat(0, 0, 8, 0, 0, 8, 1, 0x40FF81, 0.5f, 1), whole_frame(f), nullptr, false);
  EXPECT_EQ(f.at(1, 1), 0xFF8F50u);  // (240, 16, 16) + (32, 127, 64), saturating
}

TEST(RasterDrawItem, DegenerateTriangles) {
  // No depth test: three equal vertices fill their pixel (depth_triangle()).
  FrameBuffer f = make_frame(4, 4);
  // All three corners at the origin with a null depth pointer: exactly pixel (0,0) is filled.
  raster_draw_item(flat(0, 0, 0, 0, 0, 0, 0, 0xFFFFFF), whole_frame(f), nullptr, false);
  EXPECT_EQ(touched(f), (std::set<std::pair<int, int>>{{0, 0}}));
  // With the depth test, or shaded, a degenerate triangle draws nothing.
  FrameBuffer g = make_frame(4, 4);
  DepthBuffer depth(16, kInf);
  // The same point triangle with a depth buffer draws nothing.
  raster_draw_item(flat(0, 0, 0, 0, 0, 0, 0, 0xFFFFFF), whole_frame(g), depth.data(), false);
  DrawItem s = shaded(0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, false);
  // Collapses every corner of the shaded item onto the origin before drawing.
  for (auto& v : s.v) v.x = v.y = 0;
  raster_draw_item(s, whole_frame(g), nullptr, false);
  EXPECT_TRUE(touched(g).empty());
}

// Flat-grey shaded triangles through the band rule written out in reference_shaded.
TEST(RasterDrawItem, ToneBands) {
  struct Case {
    Rgb colour;
    std::uint32_t bands;
    std::uint32_t expected;
  };
  // For 0x808080 with 3 bands: lum = 128/255 ≈ 0.502, band = floor(1.506) = 1, target = 1.5 / 3 =
  // 0.5. The scale is 0.5 / 0.502, so each channel becomes 0.5 * 255 = 127.5, truncated to 0x7F.
  // Band counts 0 and 1 are below the two-band minimum and leave the colour as it is. Black has
  // lum under 1e-5 and is skipped.
  const Case cases[] = {{0x808080, 3, 0x7F7F7F},
                        {0x808080, 0, 0x808080},
                        {0x808080, 1, 0x808080},
                        {0x000000, 3, 0x000000}};
  for (const Case& c : cases) {
    FrameBuffer f = make_frame(16, 16);
    raster_draw_item(shaded(c.colour, c.colour, c.colour, c.bands, false), whole_frame(f), nullptr,
                     false);
    // Pixel (2,2) lies well inside the 16-pixel triangle.
    EXPECT_EQ(f.at(2, 2), c.expected) << c.bands;
  }
}

TEST(RasterDrawItem, ShadedPixelsDoNotDependOnTheirNeighbours) {
  // Shaded rows are worked four pixels at a time with a one-pixel tail; a
  // narrower frame moves pixels from the groups into the tail, and the
  // shared columns must not change.
  DrawList list;
  const ScreenVertex v[3] = {
      {0.3f, 0.7f, 1.5f, 0x10E080}, {37.9f, 3.1f, 7.25f, 0xF03010}, {5.2f, 29.6f, 3.0f, 0x2040FF}};
  // Bands 0, 3 and 7 and two band_mix values, so the unbanded path, banded paths and a non-zero
  // mix are all compared.
  for (std::uint32_t bands : {0u, 3u, 7u}) {
    for (float mix : {0.0f, 0.4f}) {
      list.items.clear();
      list.push_polygon_fan(v, false, bands);
      // band_mix is set straight on the pushed item after the push.
      list.items[0].band_mix = mix;
      FrameBuffer wide = make_frame(40, 32);
      DepthBuffer wide_depth(40 * 32, kInf);
      raster_draw_item(list.items[0], whole_frame(wide), wide_depth.data(), false);
      // The triangle reaches x = 37.9. Widths 37 to 39 cut the frame at different columns inside
      // its span, against the 40-wide reference.
      for (int w = 37; w <= 39; ++w) {
        FrameBuffer narrow = make_frame(w, 32);
        DepthBuffer depth(static_cast<std::size_t>(w) * 32, kInf);
        raster_draw_item(list.items[0], whole_frame(narrow), depth.data(), false);
        for (int y = 0; y < 32; ++y) {
          for (int x = 0; x < w; ++x) {
            ASSERT_EQ(narrow.at(x, y), wide.at(x, y)) << x << "," << y << " bands " << bands;
            // Each depth buffer is indexed with its own frame width as the row stride.
            ASSERT_EQ(depth[static_cast<std::size_t>(y * w + x)],
                      wide_depth[static_cast<std::size_t>(y * 40 + x)]);
          }
        }
      }
    }
  }
}

// Opaque shaded triangles against the pixel rule written out plainly: every
// pixel of the box tested with the three edge values (either winding), the
// row ending at its first outside pixel after an inside one, weights from
// the edge values, strict depth test, interpolated and banded colour.
// Random triangles of every size and slant, slivers and far-off corners
// included, with and without a depth slice and tone bands.
void reference_shaded(const DrawItem& item, FrameBuffer& frame, DepthBuffer* depth) {
  const auto& v = item.v;
  // ax/ay hold the start of edge k and ex/ey its vector to the next corner, wrapping from corner 2
  // back to corner 0.
  float ax[3], ay[3], ex[3], ey[3];
  for (int k = 0; k < 3; ++k) {
    ax[k] = v[k].x;
    ay[k] = v[k].y;
    ex[k] = v[(k + 1) % 3].x - v[k].x;
    ey[k] = v[(k + 1) % 3].y - v[k].y;
  }
  // Truncates toward zero after lifting the low end to 0. The caller clamps the high end to the
  // last column or row first, so a corner at 37.9 in a 40-wide frame gives column 37.
  auto box = [](float lo, float hi) {
    return std::pair{static_cast<int>(std::max(lo, 0.0f)), static_cast<int>(hi)};
  };
  auto [x0, x1] =
      box(std::min({v[0].x, v[1].x, v[2].x}),
          std::min(std::max({v[0].x, v[1].x, v[2].x}), static_cast<float>(frame.width - 1)));
  auto [y0, y1] =
      box(std::min({v[0].y, v[1].y, v[2].y}),
          std::min(std::max({v[0].y, v[1].y, v[2].y}), static_cast<float>(frame.height - 1)));
  for (int py = y0; py <= y1; ++py) {
    // Pixels are sampled at their centres.
    float pyc = static_cast<float>(py) + 0.5f;
    bool seen = false;
    for (int px = x0; px <= x1; ++px) {
      float pxc = static_cast<float>(px) + 0.5f;
      float e[3];
      // Edge value: the cross product of the edge vector with the vector from the edge start to
      // the pixel centre. Its sign tells which side of the edge the centre lies on.
      for (int k = 0; k < 3; ++k) e[k] = (pyc - ay[k]) * ex[k] - (pxc - ax[k]) * ey[k];
      // Accepting all-non-negative or all-non-positive makes both windings count. A centre exactly
      // on an edge (value 0) is inside.
      bool in = (e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0);
      if (!in) {
        // The row ends at its first outside pixel after an inside one. Pixels further right are
        // not tested, even if rounding would put them inside again.
        if (seen) break;
        continue;
      }
      seen = true;
      float sum = e[0] + e[1] + e[2];
      // The sum is the same for every pixel of the triangle and vanishes for a degenerate one. The
      // negated comparison also skips a NaN sum, so such triangles draw nothing.
      if (!(std::fabs(sum) > 1e-6f)) continue;
      float inv = 1.0f / sum;
      // Each corner's weight is the edge value of the edge opposite it: e[1] runs from corner 1 to
      // corner 2, opposite corner 0.
      float w[3] = {e[1] * inv, e[2] * inv, e[0] * inv};
      float z = w[0] * v[0].depth + w[1] * v[1].depth + w[2] * v[2].depth;
      std::size_t at = static_cast<std::size_t>(py) * static_cast<std::size_t>(frame.width) +
                       static_cast<std::size_t>(px);
      // Strict: an equal depth, or a NaN z, fails and leaves both buffers alone.
      if (depth && !(z < (*depth)[at])) continue;
      float c[3];
      for (int k = 0; k < 3; ++k) {
        // Shifts 16, 8 and 0 take red, green and blue out of 0xRRGGBB.
        int shift = 16 - 8 * k;
        c[k] = w[0] * static_cast<float>((v[0].colour >> shift) & 0xFF) +
               w[1] * static_cast<float>((v[1].colour >> shift) & 0xFF) +
               w[2] * static_cast<float>((v[2].colour >> shift) & 0xFF);
      }
      if (item.band_count >= 2) {
        auto n = static_cast<float>(item.band_count);
        for (float& ch : c) ch *= 1.0f / 255.0f;
        // Standard Rec. 601 luma weights on channels scaled to 0..1.
        float lum = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        if (lum >= 1e-5f) {
          // Clamped to n - 1, so a luminance of exactly 1 stays in the top band instead of making
          // band n.
          float band = std::min(std::floor(lum * n), n - 1);
          // Scales the colour so its luminance moves to the centre of its band. The factor is held
          // to 0..4, so a very dark colour is boosted at most fourfold.
          float scale = std::clamp(((band + 0.5f) / n) / lum, 0.0f, 4.0f);
          // Each channel is capped at full after scaling, so hue can shift for bright colours.
          for (float& ch : c) ch = std::min(ch * scale, 1.0f);
        }
        for (float& ch : c) ch *= 255.0f;
      }
      std::uint32_t word = 0;
      for (float ch : c)
        word = word << 8 | static_cast<std::uint32_t>(std::clamp(ch, 0.0f, 255.0f));
      // Depth is written only after the test has passed. The reference assumes an opaque item.
      if (depth) (*depth)[at] = z;
      frame.pixels[at] = word | (item.mark ? kMarkBit : 0);
    }
  }
}

TEST(RasterDrawItem, ShadedTrianglesFollowThePixelRule) {
  // Fixed seed, so any failing triangle number n can be reproduced.
  std::mt19937 gen(7);
  // Corners from -20 to 100 around an 83x61 frame often land outside it. Depths 0..9 straddle the
  // buffers' initial 4.5, so roughly half of the covered pixels fail the depth test.
  std::uniform_real_distribution<float> pos(-20.0f, 100.0f), near(0.0f, 3.0f), d(0.0f, 9.0f);
  std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
  for (int n = 0; n < 3000; ++n) {
    ScreenVertex v[3];
    for (auto& p : v) p = {pos(gen), pos(gen), d(gen), colour(gen)};
    // For slivers, s lies in [0, 1): the third corner sits on the first edge, moved right by less
    // than 0.03.
    if (n % 5 == 1) {  // slivers: the third corner near the first edge
      float s = near(gen) / 3.0f;
      v[2].x = v[0].x + (v[1].x - v[0].x) * s + near(gen) * 0.01f;
      v[2].y = v[0].y + (v[1].y - v[0].y) * s;
    }
    if (n % 7 == 2) v[1].y = v[0].y + near(gen) * 0.001f;  // a nearly level edge
    // Pushes one corner tens of thousands of pixels away, with y mirrored, to test far-off
    // corners.
    if (n % 11 == 3) v[2] = {v[2].x * 3000.0f, v[2].y * -2000.0f, v[2].depth, v[2].colour};
    DrawList list;
    // Even n sets the mark. Every third n has no bands; the rest use 3 to 6.
    list.push_polygon_fan(v, n % 2 == 0, n % 3 == 0 ? 0u : 3u + static_cast<std::uint32_t>(n % 4));
    const DrawItem& item = list.items[0];
    for (bool with_depth : {false, true}) {
      FrameBuffer got = make_frame(83, 61), want = make_frame(83, 61);
      // Both depth buffers start at 4.5 rather than infinity, so depth rejection happens inside
      // the triangle.
      DepthBuffer got_depth(83 * 61, 4.5f), want_depth(83 * 61, 4.5f);
      raster_draw_item(item, whole_frame(got), with_depth ? got_depth.data() : nullptr, false);
      reference_shaded(item, want, with_depth ? &want_depth : nullptr);
      ASSERT_EQ(got.pixels, want.pixels) << n << " depth " << with_depth;
      // Without a depth slice neither buffer is touched, so this compare only matters for the
      // with_depth pass.
      ASSERT_EQ(got_depth, want_depth) << n;
    }
  }
}

// The mark survives on a shaded triangle both opaque and at alpha 0.5. A translucent flat triangle
// does not set it.
TEST(RasterDrawItem, MarkOnShadedTrianglesOnly) {
  for (float alpha : {1.0f, 0.5f}) {
    FrameBuffer f = make_frame(16, 16);
    raster_draw_item(shaded(0x808080, 0x808080, 0x808080, 0, true, alpha), whole_frame(f), nullptr,
                     false);
    EXPECT_TRUE(f.at(2, 2) & kMarkBit) << alpha;
  }
  FrameBuffer g = make_frame(16, 16);
  raster_draw_item(flat(0, 0, 16, 0, 0, 16, 1, 0x808080, 0.5f), whole_frame(g), nullptr, false);
  EXPECT_FALSE(g.at(2, 2) & kMarkBit);
}

// The depth buffer is filled with 0 while both lines sit at depth 100, yet both draw.
TEST(RasterDrawItem, LinesIgnoreDepthAndAntialiasIgnoresAlpha) {
  FrameBuffer f = make_frame(8, 8);
  DepthBuffer depth(64, 0.0f);
  DrawList list;
  list.alpha = 0.3f;
  // push_line takes colour, depth, then the two endpoints.
  list.push_line(0xFFFFFF, 100, 0, 2, 7, 2);
  list.push_line(0xFFFFFF, 100, 0, 5, 7, 5);
  // The first line is drawn antialiased, the second not.
  raster_draw_item(list.items[0], whole_frame(f), depth.data(), true);
  raster_draw_item(list.items[1], whole_frame(f), depth.data(), false);
  EXPECT_EQ(f.at(3, 2), 0x01FFFFFFu);  // full strength: coverage only
  // 255 * 0.3 = 76.5 truncates to 0x4C per channel.
  EXPECT_EQ(f.at(3, 5), 0x014C4C4Cu);  // blended at 0.3
}

// A NaN x on an opaque item and an infinite x on a translucent one: both items are dropped without
// touching a pixel.
TEST(RasterDrawItem, NonFiniteVerticesSkipTheItem) {
  FrameBuffer f = make_frame(8, 8);
  raster_draw_item(flat(std::nanf(""), 0, 8, 0, 0, 8, 1, 0xFFFFFF), whole_frame(f), nullptr, false);
  raster_draw_item(flat(0, 0, kInf, 0, 0, 8, 1, 0xFFFFFF, 0.5f), whole_frame(f), nullptr, false);
  EXPECT_TRUE(touched(f).empty());
}

// Keys cycle 0..4, so every size has ties. colour records the input index, so ties must keep input
// order.
TEST(SortFarFirst, StableDescendingInBothSorts) {
  for (std::size_t n : {1u, 2u, 20u, 21u, 200u}) {
    std::vector<DrawItem> items(n);
    for (std::size_t i = 0; i < n; ++i) {
      items[i].sort_depth = static_cast<float>(i % 5);
      items[i].colour = static_cast<Rgb>(i);
    }
    sort_far_first(items);
    for (std::size_t i = 1; i < n; ++i) {
      ASSERT_GE(items[i - 1].sort_depth, items[i].sort_depth) << n;
      if (items[i - 1].sort_depth == items[i].sort_depth) {
        EXPECT_LT(items[i - 1].colour, items[i].colour) << n;
      }
    }
  }
}

// NaN compares false both ways, so the insertion sort moves nothing past it. 3 and 2 stay behind
// the NaN, and 1 stays ahead of it, even though descending order would put 3 first.
TEST(SortFarFirst, InsertionSortNeverMovesNaN) {
  std::vector<DrawItem> items(4);
  const float keys[] = {1, std::nanf(""), 3, 2};
  for (int i = 0; i < 4; ++i) items[i].sort_depth = keys[i];
  insertion_sort_far_first(items);
  EXPECT_EQ(items[0].sort_depth, 1);
  EXPECT_TRUE(std::isnan(items[1].sort_depth));
  EXPECT_EQ(items[2].sort_depth, 3);
  EXPECT_EQ(items[3].sort_depth, 2);
}

TEST(BandCount, Thresholds) {
  // side² / 2 = area_frames * w * h, so the triangle's half bounding box covers area_frames whole
  // frames.
  auto cover = [](float area_frames, int w, int h) {
    // One triangle whose half bounding box is area_frames x the frame.
    float side = std::sqrt(2 * area_frames * static_cast<float>(w) * static_cast<float>(h));
    std::vector<DrawItem> items = {flat(0, 0, side, 0, 0, side, 1, 0)};
    return items;
  };
  // With only 255 rows, even 50 frames of coverage gives a single band.
  EXPECT_EQ(band_count(cover(50, 1920, 255), 1920, 255, 16), 1);
  // Coverage just over 3 frames gives 4 bands; under one frame gives 1.
  EXPECT_EQ(band_count(cover(3.001f, 1920, 1080), 1920, 1080, 16), 4);
  EXPECT_EQ(band_count(cover(0.99f, 1920, 1080), 1920, 1080, 16), 1);
  // Heavy coverage gives 11 bands for 16 workers but 1 for a single worker.
  EXPECT_EQ(band_count(cover(100, 1920, 1080), 1920, 1080, 16), 11);
  EXPECT_EQ(band_count(cover(100, 1920, 1080), 1920, 1080, 1), 1);
  DrawItem nan_item = flat(std::nanf(""), 0, 4000, 0, 0, 4000, 1, 0);
  // An item with a NaN corner gives the same count as just over three frames of coverage.
  EXPECT_EQ(band_count(std::vector<DrawItem>{nan_item}, 1920, 1080, 16), 4);
  // Many small items: three bands per worker, of 32 rows at least.
  std::vector<DrawItem> small(20000, flat(0, 0, 4, 0, 0, 4, 1, 0));
  EXPECT_EQ(band_count(small, 1360, 820, 1), 1);
  EXPECT_EQ(band_count(small, 1360, 820, 2), 6);
  EXPECT_EQ(band_count(small, 1360, 820, 8), 24);
  // Not more than one share per worker: one band per worker at most.
  EXPECT_EQ(band_count(small, 1360, 820, 16), 8);
  std::vector<DrawItem> more(60000, small[0]);
  // With 60000 items the row minimum limits the count: floor(820 / 32) = 25.
  EXPECT_EQ(band_count(more, 1360, 820, 16), 25);
  // floor(300 / 32) = 9 on a 300-row frame.
  EXPECT_EQ(band_count(more, 1360, 300, 16), 9);
  // 3000 small items with 2 workers give 2 bands, not the 6 that 20000 items give.
  EXPECT_EQ(band_count(std::vector<DrawItem>(3000, small[0]), 1360, 820, 2), 2);
}

TEST(FlushDrawList, DepthBufferSizeAndClearRequest) {
  FrameBuffer f = make_frame(4, 4);
  host::WorkerPool pool(1);
  DepthBuffer depth(3, 0.0f);
  // The 3-entry buffer holds zeros, which would hide depth 1. The flush is called without a clear
  // request, yet resizes it to 16 and refills it.
  flush_draw_list({flat(0, 0, 4, 0, 0, 4, 1, 0xFFFFFF)}, f, &depth, false, false, pool);
  ASSERT_EQ(depth.size(), 16u);
  EXPECT_EQ(depth[0], 1.0f);
  // Pixel (3,3) has its centre at 3.5 + 3.5 = 7, outside the triangle's hypotenuse x + y = 4, so
  // its depth stays kInf.
  EXPECT_EQ(depth[15], kInf);
  // Kept without a clear request: a farther item stays hidden.
  flush_draw_list({flat(0, 0, 4, 0, 0, 4, 5, 0x00FF00)}, f, &depth, false, false, pool);
  EXPECT_EQ(f.at(0, 0), 0xFFFFFFu);
  // With a clear request the buffer is refilled first, so the same item draws.
  flush_draw_list({flat(0, 0, 4, 0, 0, 4, 5, 0x00FF00)}, f, &depth, true, false, pool);
  EXPECT_EQ(f.at(0, 0), 0x00FF00u);
}

// A scene of every kind of item, many of them crossing band boundaries.
std::vector<DrawItem> busy_scene(int w, int h) {
  // Fixed seed, so every call returns the same scene for each worker count.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> ux(-40, static_cast<float>(w) + 40);
  std::uniform_real_distribution<float> uy(-40, static_cast<float>(h) + 40);
  std::uniform_real_distribution<float> ud(0, 10), ua(0, 1);
  DrawList list;
  for (int i = 0; i < 160; ++i) {
    Rgb c = static_cast<Rgb>(rng()) & 0xFFFFFF;
    // Every third item gets a random alpha, so some are opaque and some translucent.
    list.alpha = i % 3 == 0 ? ua(rng) : 1.0f;
    // Every seventh item gets a random blend code from 0 to 6; the rest use 0.
    list.blend = static_cast<std::uint8_t>(i % 7 == 0 ? rng() % 7 : 0);
    // Even i gives lines (cases 2 and 3), so half of the 160 items are lines.
    switch (i % 4) {
      case 0:
        list.push_triangle(c, ux(rng), uy(rng), ud(rng), ux(rng), uy(rng), ud(rng), ux(rng),
                           uy(rng), ud(rng));
        break;
      case 1: {
        const ScreenVertex v[5] = {{ux(rng), uy(rng), ud(rng), c},
                                   {ux(rng), uy(rng), ud(rng), c ^ 0x00FF00},
                                   {ux(rng), uy(rng), ud(rng), c ^ 0xFF0000},
                                   {ux(rng), uy(rng), ud(rng), c ^ 0x0000FF},
                                   {ux(rng), uy(rng), ud(rng), 0x808080}};
        // Five-vertex fans; the mark is set when i % 8 == 1, and bands cycle 0..4.
        list.push_polygon_fan(v, i % 8 == 1, i % 5);
        list.items.back().band_mix = ua(rng);
        break;
      }
      default:
        list.push_line(c, ud(rng), ux(rng), uy(rng), ux(rng), uy(rng));
        break;
    }
  }
  // A flat triangle collapsed to the origin.
  list.push_flat_triangle(0xFFFFFF, 0, 0, 0, 0, 0, 0, 0);
  // A vertical line at x = 3.5 running ±1e12 past the frame, crossing every band.
  list.push_line(0xFFFFFF, 1, 3.5f, -1e12f, 3.5f, 1e12f);
  return list.take_items();
}

TEST(FlushDrawList, FramesDoNotDependOnTheWorkerCount) {
  const int w = 200, h = 800;
  for (bool depth_test : {false, true}) {
    for (bool antialias : {false, true}) {
      std::vector<std::uint32_t> reference;
      for (std::size_t workers : {1u, 2u, 8u}) {
        host::WorkerPool pool(workers);
        std::vector<DrawItem> items = busy_scene(w, h);
        // Checks that this scene really is split into one band per worker, so the 2- and 8-worker
        // runs exercise banding.
        ASSERT_EQ(band_count(items, w, h, workers), static_cast<int>(workers));
        FrameBuffer f = make_frame(w, h, 0x102030);
        // Starts empty; the flush sizes and fills it.
        DepthBuffer depth;
        flush_draw_list(items, f, depth_test ? &depth : nullptr, true, antialias, pool);
        // The same depth buffer again: refilled on request (by the bands
        // when there are several), else kept, so the items lose to their
        // own depths.
        FrameBuffer cleared = make_frame(w, h, 0x102030), kept = make_frame(w, h, 0x102030);
        flush_draw_list(items, cleared, depth_test ? &depth : nullptr, true, antialias, pool);
        flush_draw_list(items, kept, depth_test ? &depth : nullptr, false, antialias, pool);
        EXPECT_EQ(cleared.pixels, f.pixels) << workers << " workers";
        if (depth_test) {
          // The kept buffer holds the scene's own depths. Under the strict test every item fails
          // on its equal depth, so the frame differs.
          EXPECT_NE(kept.pixels, f.pixels) << workers << " workers";
        }
        // Joins the cleared and the kept frames, so both must match the one-worker reference.
        std::vector<std::uint32_t> all = f.pixels;
        all.insert(all.end(), kept.pixels.begin(), kept.pixels.end());
        if (reference.empty()) {
          reference = all;
          // On the first, one-worker pass, more than half the 200x800 pixels must differ from the
          // background.
          EXPECT_GT(touched(f, 0x102030).size(), static_cast<std::size_t>(w * h / 2));
        } else {
          EXPECT_EQ(all, reference)
              << workers << " workers, depth " << depth_test << ", antialias " << antialias;
        }
      }
    }
  }
}

// Enough small items that the workers move the sorted records: the same
// frame and depth as one worker drawing them in order.
TEST(FlushDrawList, ManySmallItemsMatchOneWorker) {
  const int w = 160, h = 300;
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> ux(-5, static_cast<float>(w) + 5);
  std::uniform_real_distribution<float> uy(-5, static_cast<float>(h) + 5);
  std::uniform_real_distribution<float> step(-6, 6), ud(0, 10);
  DrawList list;
  // 40000 items within a few pixels of the frame. Each spans at most 6 pixels per axis, and every
  // ninth is a line.
  for (int i = 0; i < 40000; ++i) {
    const float x = ux(rng), y = uy(rng);
    const Rgb c = static_cast<Rgb>(rng()) & 0xFFFFFF;
    if (i % 9 == 0) {
      list.push_line(c, ud(rng), x, y, x + step(rng), y + step(rng));
      continue;
    }
    ScreenVertex v[3] = {{x, y, ud(rng), c},
                         {x + step(rng), y + step(rng), ud(rng), c ^ 0x00FF00},
                         {x + step(rng), y + step(rng), ud(rng), c ^ 0xFF0000}};
    // Every fourth fan gets 3 tone bands.
    list.push_polygon_fan(v, false, i % 4 == 0 ? 3u : 0u);
  }
  const std::vector<DrawItem> items = list.take_items();
  FrameBuffer one = make_frame(w, h, 0x101010);
  DepthBuffer one_depth;
  host::WorkerPool single(1);
  flush_draw_list(items, one, &one_depth, true, false, single);
  EXPECT_GT(touched(one, 0x101010).size(), static_cast<std::size_t>(w * h / 2));
  for (std::size_t workers : {2u, 8u}) {
    host::WorkerPool pool(workers);
    // More than one band is required, so the comparison is not one worker against itself.
    ASSERT_GT(band_count(items, w, h, workers), 1);
    FrameBuffer f = make_frame(w, h, 0x101010);
    DepthBuffer depth;
    flush_draw_list(items, f, &depth, true, false, pool);
    EXPECT_EQ(f.pixels, one.pixels) << workers << " workers";
    // The depth buffers must match exactly, not just the colours.
    EXPECT_EQ(depth, one_depth) << workers << " workers";
  }
}

// Small items on and next to the band edges: a band visits only the items
// that reach it, and none that reaches it is left out.
TEST(RasterBandPass, ItemsAtBandEdgesMatchOneBand) {
  // 256 rows at 64 per band gives four bands. The edge loop runs up to and including row 256.
  const int w = 64, h = 256, per_band = 64;
  DrawList list;
  int n = 0;
  for (int edge = 0; edge <= h; edge += per_band) {
    // Offsets straddle each band edge, including exact hits and ±0.01, so rounding at the edge
    // decides which band an item reaches.
    for (float dy : {-3.5f, -2.0f, -1.01f, -1.0f, -0.5f, -0.01f, 0.0f, 0.5f, 0.99f, 1.0f, 2.5f}) {
      float y = static_cast<float>(edge) + dy, x = static_cast<float>(n % 50);
      Rgb c = 0x010101u * static_cast<Rgb>(n % 200 + 20);
      // The triangle spans from 0.6 above y to 0.4 below it, at depths 1 to 3.
      list.push_triangle(c, x, y, 1, x + 6.3f, y + 0.4f, 2, x + 2, y - 0.6f, 3);
      // Both lines use depth 0.
      list.push_line(c ^ 0xFF, 0, x, y, x + 9, y + 0.7f);
      list.push_line(c ^ 0xFF00, 0, x + 3, y - 1.2f, x + 4, y);
      ++n;
    }
  }
  std::vector<DrawItem> items = list.take_items();
  for (bool antialias : {false, true}) {
    for (bool depth_test : {false, true}) {
      FrameBuffer one = make_frame(w, h), banded = make_frame(w, h);
      // Depths start at 100, behind every item, and d2 starts as a copy of d1.
      DepthBuffer d1(static_cast<std::size_t>(w * h), 100.0f), d2 = d1;
      for (const DrawItem& item : items) {
        // Reference: every item drawn in list order over the whole frame.
        raster_draw_item(item, whole_frame(one), depth_test ? d1.data() : nullptr, antialias);
      }
      host::WorkerPool pool(3);
      // Three workers with an explicit 64 rows per band.
      raster_band_pass(items, whole_frame(banded), depth_test ? d2.data() : nullptr, per_band,
                       antialias, pool);
      EXPECT_EQ(banded.pixels, one.pixels) << "antialias " << antialias << ", depth " << depth_test;
      EXPECT_EQ(d2, d1);
    }
  }
}

TEST(DrawInBands, ImmediateFillsMatchOneCall) {
  // Each shape spans many rows, and the rectangle starts at x = -3.5, partly off-frame, so every
  // shape crosses band edges.
  auto draw = [](const Canvas& c) {
    fill_gradient_rect(c, FillBlend{kBlendScreen, true, 0.7f}, -3.5f, 10.25f, 150, 300, true,
                       0xFF2040, 0x20FF90, false);
    fill_soft_ellipse(c, 0x3060FF, FillBlend{kBlendAdditive, false, 0.8f}, 60, 200, 50, 120, 0.5f);
    fill_disc(c, 100, 150, 70, 0x404040, true);
    fill_gradient_triangle(c, FillBlend{}, 5, 5, 190, 100, 20, 390, true, 0xFF0000, 0x00FF00,
                           0x0000FF);
  };
  FrameBuffer whole = make_frame(200, 400, 0x101010);
  draw(whole_frame(whole));
  for (std::size_t workers : {1u, 2u, 8u}) {
    FrameBuffer f = make_frame(200, 400, 0x101010);
    host::WorkerPool pool(workers);
    // The callback runs once per band canvas and must give the same pixels as one whole-frame
    // call.
    draw_in_bands(whole_frame(f), pool, draw);
    EXPECT_EQ(f.pixels, whole.pixels) << workers;
  }
}

}  // namespace
}  // namespace kest::gfx
