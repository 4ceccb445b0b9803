// Procedural textures on small frames: stated pixels, clipping to the frame
// (huge rectangles finish at once and change nothing outside), dots and bars
// that leave the picture alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/textures.hpp"
#include "gfx/textures_2d.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

using testing::make_frame;

std::uint32_t grey(std::uint32_t c) { return (c << 16) | (c << 8) | c; }

std::uint32_t palette_word(std::string_view name, float t) {
  std::array<float, 3> c = cosine_palette(name, t);
  return texture_pixel(c[0], c[1], c[2]);
}

float fake_noise(std::uint32_t, std::uint32_t, float x, float y) { return x + y; }

TEST(Textures2d, GradientEnds) {
  FrameBuffer f = make_frame(100, 1);
  paint_gradient(f, {0, 0, 100, 1}, 0, {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(f.at(0, 0), grey(37));
  EXPECT_EQ(f.at(99, 0), grey(215));
  FrameBuffer tall = make_frame(1, 100);
  paint_gradient(tall, {0, 0, 1, 100}, 90, {0, 0, 0}, {1, 1, 1});
  EXPECT_LT(tall.at(0, 0), tall.at(0, 99));
}

TEST(Textures2d, CheckerboardCellsAndSinglePixel) {
  FrameBuffer f = make_frame(256, 256, 0x123456);
  paint_checkerboard(f, texture_rect(0, 0, 256, 256), 8, 0xFFFFFF, 0);
  EXPECT_EQ(f.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(f.at(32, 0), 0u);
  EXPECT_EQ(f.at(32, 32), 0xFFFFFFu);
  FrameBuffer one = make_frame(4, 4, 0x123456);
  paint_checkerboard(one, texture_rect(0, 0, 0, 0), 8, 0xFFFFFF, 0);
  EXPECT_EQ(testing::touched(one, 0x123456).size(), 1u);
}

TEST(Textures2d, HugeRectanglesAreClippedToTheFrame) {
  // 4e9 x 4e9 texture pixels: only the 16 x 16 inside the frame are visited.
  FrameBuffer f = make_frame(16, 16);
  TextureRect huge = texture_rect(0, 0, 1e10, 1e10);
  paint_julia(f, huge, -0.7, 0.27, 64, "neon");
  paint_mandelbrot(f, huge, 1, -0.5, 0, 64, "x");
  paint_noise(f, huge, 4, 4, 0, "fire", fake_noise);
  // Same pixels as the unclipped computation: texture pixel (i, j) at (x + i, y + j).
  FrameBuffer a = make_frame(8, 8), b = make_frame(8, 8);
  paint_ripple(a, {2, 3, 10, 10}, 10, 0.5f, 0.5f, 0, "ocean");
  for (std::uint32_t j = 0; j < 5; ++j) {
    for (std::uint32_t i = 0; i < 6; ++i) {
      float du = i / 10.0f - 0.5f, dv = j / 10.0f - 0.5f;
      float t = fmod1(std::sqrt(du * du + dv * dv) * 10.0f);
      EXPECT_EQ(a.at(2 + i, 3 + j), palette_word("ocean", t));
    }
  }
  paint_ripple(b, {9, 9, 10, 10}, 10, 0.5f, 0.5f, 0, "ocean");
  EXPECT_TRUE(testing::touched(b).empty());
}

TEST(Textures2d, JuliaMandelbrotLimits) {
  FrameBuffer f = make_frame(64, 64);
  paint_julia(f, {0, 0, 64, 64}, -0.7, 0.27, 1, "neon");
  EXPECT_EQ(f.at(32, 32), palette_word("neon", 1));  // |z0|^2 < 4
  EXPECT_EQ(f.at(0, 0), palette_word("neon", 0));    // corner outside radius 2
  paint_mandelbrot(f, {0, 0, 64, 64}, 1, -0.5, 0, 0, "psychedelic");
  for (std::uint32_t p : f.pixels) ASSERT_EQ(p, palette_word("psychedelic", 0));
}

// The escape count of z -> z^2 + c step by step, for comparison.
std::uint32_t plain_escape(double zr, double zi, double cr, double ci, std::uint32_t limit) {
  std::uint32_t n = 0;
  while (n < limit && zr * zr + zi * zi < 4.0) {
    double next = zr * zr - zi * zi + cr;
    zi = 2.0 * zr * zi + ci;
    zr = next;
    ++n;
  }
  return n;
}

TEST(Textures2d, JuliaMandelbrotOrbitsThatCycleStopEarlyWithTheSamePixels) {
  constexpr std::uint32_t kLimit = 3000;
  FrameBuffer f = make_frame(48, 48);
  paint_julia(f, {0, 0, 48, 48}, -0.7, 0.27, kLimit, "neon");
  FrameBuffer g = make_frame(48, 48);
  paint_mandelbrot(g, {0, 0, 48, 48}, 1, -0.5, 0, kLimit, "neon");
  for (int j = 0; j < 48; ++j) {
    for (int i = 0; i < 48; ++i) {
      const double u = i / 48.0 - 0.5, v = j / 48.0 - 0.5;
      const std::uint32_t n = plain_escape(u * 3.5, v * 3.5, -0.7, 0.27, kLimit);
      EXPECT_EQ(f.at(i, j), palette_word("neon", n == kLimit ? 1.0f : n / float{kLimit})) << i;
      if (plain_escape(0, 0, u - 0.5, v, kLimit) == kLimit) {
        EXPECT_EQ(g.at(i, j), palette_word("neon", 0)) << i << " " << j;
      }
    }
  }
  // The largest iteration count: every orbit inside the main cardioid, and
  // the Julia set's middle, settles into a cycle and stops.
  constexpr std::uint32_t kMost = 4294967295u;
  FrameBuffer inside = make_frame(16, 16);
  paint_mandelbrot(inside, {0, 0, 16, 16}, 50, -0.2, 0, kMost, "fire");
  for (std::uint32_t p : inside.pixels) ASSERT_EQ(p, palette_word("fire", 0));
  FrameBuffer julia = make_frame(16, 16);
  paint_julia(julia, {0, 0, 16, 16}, -0.1, 0.1, kMost, "fire");
  EXPECT_EQ(julia.at(8, 8), palette_word("fire", 1));
  EXPECT_EQ(julia.at(0, 0), palette_word("fire", 0));
}

TEST(Textures2d, HalftoneAndFreqMapLeaveTheRestAlone) {
  FrameBuffer f = make_frame(100, 100, 0xABCDEF);
  paint_halftone(f, {0, 0, 100, 100}, 0.1f, 0, "rainbow");
  EXPECT_EQ(f.at(0, 0), 0xABCDEFu);  // cell corner
  EXPECT_NE(f.at(5, 5), 0xABCDEFu);  // cell centre
  FrameBuffer g = make_frame(32, 10, 0xABCDEF);
  std::vector<float> silent(32, 0.0f);
  paint_freq_map(g, {0, 0, 32, 10}, silent, 0, 0.3f, "rainbow");
  EXPECT_TRUE(testing::touched(g, 0xABCDEF).empty());
  std::vector<float> bands(32, 0.0f);
  bands[0] = 0.5f;
  bands[1] = 7.0f;  // limited to 1: a full bar
  paint_freq_map(g, {0, 0, 32, 10}, bands, 0, 0.3f, "rainbow");
  EXPECT_EQ(g.at(0, 4), 0xABCDEFu);
  EXPECT_NE(g.at(0, 5), 0xABCDEFu);
  EXPECT_NE(g.at(1, 0), 0xABCDEFu);
  EXPECT_EQ(g.at(2, 9), 0xABCDEFu);
}

// Each pixel's value is four times the squared distance to its nearest
// point (not the distance) plus the point's share of the index range.
TEST(Textures2d, VoronoiReadsSquaredDistances) {
  FrameBuffer f = make_frame(16, 16, 0);
  paint_voronoi(f, {0, 0, 16, 16}, 3, 7, "fire");
  const std::vector<Point2> points = scatter_points_2d(7, 0, 3);
  for (std::uint32_t j = 0; j < 16; j += 5) {
    for (std::uint32_t i = 0; i < 16; i += 3) {
      const float u = static_cast<float>(i) / 16, v = static_cast<float>(j) / 16;
      const NearestPoint near = nearest_point_index(points, 0, u, v);
      const float t = fmod1(near.distance_sq * 4.0f + static_cast<float>(near.index) / 3);
      const std::array<float, 3> c = cosine_palette("fire", t);
      EXPECT_EQ(f.at(static_cast<int>(i), static_cast<int>(j)), texture_pixel(c[0], c[1], c[2]))
          << i << "," << j;
    }
  }
}

TEST(Textures2d, VoronoiWithoutCellsDoesNotFault) {
  FrameBuffer f = make_frame(8, 8, 0xABCDEF);
  paint_voronoi(f, {0, 0, 8, 8}, 0, 42, "rainbow");
  paint_voronoi(f, {0, 0, 8, 8}, 0xFFFFFFFFu, 42, "rainbow");  // points capped
  paint_voronoi(f, {0, 0, 8, 8}, 16, 42, "rainbow");
  EXPECT_FALSE(testing::touched(f, 0xABCDEF).empty());
}

}  // namespace
}  // namespace kest::gfx
