// Liquid colours (dye mixing, background, rainbow) and the two drawings: flat
// squares clipped to the frame, and patches on a surface seen by the camera.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "sim/liquid_draw.hpp"

namespace kest::sim {
namespace {

// Unwraps the optional from create_liquid_grid and moves the grid out; the tests here pass only
// small sizes.
LiquidGrid grid(std::uint64_t w, std::uint64_t h) { return std::move(*create_liquid_grid(w, h)); }

// One row of the colour table: the dye A and dye B amounts put in a cell, and the packed colour
// liquid_cell_color must return for them.
struct ColourCase {
  float a, b;
  gfx::Rgb expected;
};

TEST(LiquidColour, MixesTheTwoDyeColoursOverTheBackground) {
  // Full dye A alone gives (44, 115, 248), full dye B alone gives (244, 180, 58), and both full
  // give (144, 148, 153). Amounts of 0.004 and 0.005 still show the background. Amounts of 5 and
  // NaN of A read like 1, and -0.5 of A with full B gives (224, 125, 0).
  const ColourCase cases[] = {
      {1, 0, gfx::pack_rgb(44, 115, 248)},
      {0, 1, gfx::pack_rgb(244, 180, 58)},
      {1, 1, gfx::pack_rgb(144, 148, 153)},
      {0.5f, 0, gfx::pack_rgb(24, 60, 131)},
      {0, 0, kLiquidBackground},
      {0.004f, 0.005f, kLiquidBackground},
      {5, 0, gfx::pack_rgb(44, 115, 248)},
      {NAN, 0, gfx::pack_rgb(44, 115, 248)},
      {-0.5f, 1, gfx::pack_rgb(224, 125, 0)},
  };
  // A 2 x 2 grid stores cell (1, 1) at index 1 * 2 + 1 = 3, so the loop writes dye_a[3] and
  // dye_b[3] and reads back through coordinates (1, 1).
  LiquidGrid g = grid(2, 2);
  for (const ColourCase& c : cases) {
    g.dye_a[3] = c.a;
    g.dye_b[3] = c.b;
    // The table has no labels, so the streamed amounts name the failing row.
    EXPECT_EQ(liquid_cell_color(g, 1, 1), c.expected) << c.a << " " << c.b;
  }
  // Coordinates past the grid read its last cell.
  EXPECT_EQ(liquid_cell_color(g, 99, 99), liquid_cell_color(g, 1, 1));
}

TEST(LiquidColour, OwnColoursAreLimitedOnlyWhenMixed) {
  LiquidGrid g = grid(2, 2);
  // Channels outside 0..255 come out clamped once dye shows: (1000, -50, 255) draws as (255, 0,
  // 255), and a NaN red channel reads as full red.
  g.colour_a = {1000, -50, 255};
  g.dye_a[0] = 1;
  EXPECT_EQ(liquid_cell_color(g, 0, 0), gfx::pack_rgb(255, 0, 255));
  g.colour_a = {NAN, 0, 0};
  EXPECT_EQ(gfx::red_of(liquid_cell_color(g, 0, 0)), 255u);
}

TEST(LiquidColour, RainbowFullCellKeepsTwelveInItsDarkestChannel) {
  LiquidGrid g = grid(4, 4);
  // With rainbow set, an empty cell still draws the background; a full cell keeps 12 in its lowest
  // channel instead of 0.
  g.rainbow = true;
  EXPECT_EQ(liquid_cell_color(g, 0, 0), kLiquidBackground);
  g.dye_a[0] = 1;  // hue 0: (C, X = 0, 0) lifted by V - C
  EXPECT_EQ(liquid_cell_color(g, 0, 0), gfx::pack_rgb(255, 12, 12));
  g.dye_a[2] = 1;  // cell (2, 0): hue 0.5, sector 3
  EXPECT_EQ(liquid_cell_color(g, 2, 0), gfx::pack_rgb(12, 255, 255));
  g.colour_phase = INFINITY;  // no hue: sector 0 with a NaN second channel
  EXPECT_EQ(liquid_cell_color(g, 0, 0), gfx::pack_rgb(255, 0, 12));
}

// Fills a w x h frame with one colour, so drawn pixels can be told from untouched ones.
gfx::FrameBuffer frame(int w, int h, gfx::Rgb fill) {
  gfx::FrameBuffer f;
  f.resize(w, h);
  std::fill(f.pixels.begin(), f.pixels.end(), fill);
  return f;
}

TEST(LiquidFlatDraw, FreshGridPaintsItsRectangleInTheBackground) {
  LiquidGrid g = grid(3, 2);
  gfx::FrameBuffer f = frame(20, 20, 0xFFFFFF);
  // The numbers are left, top and cell size in pixels. The 3 x 2 grid of 4-pixel cells spans x
  // from 2 to 2 + 3 * 4 = 14 and y from 3 to 3 + 2 * 4 = 11, the bounds used below.
  draw_liquid_flat(g, f, 2, 3, 4);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x < 14 && y >= 3 && y < 11;
      EXPECT_EQ(f.at(x, y), inside ? kLiquidBackground : 0xFFFFFFu) << x << " " << y;
    }
}

TEST(LiquidFlatDraw, CellsAreClippedAtTheFrame) {
  LiquidGrid g = grid(16, 16);
  g.dye_a[9 * 16 + 9] = 1;  // cell (9, 9): 1 x 1 square at pixel (1, 1)
  gfx::FrameBuffer f = frame(4, 4, 0);
  // A cell size of 0 acts as 1, so cell (9, 9) starts at -8 + 9 = 1. Cells 0 to 7 on each axis
  // fall left of or above the frame and are clipped.
  draw_liquid_flat(g, f, -8, -8, 0);
  EXPECT_EQ(f.at(0, 0), kLiquidBackground);
  EXPECT_EQ(f.at(1, 1), gfx::pack_rgb(44, 115, 248));
  EXPECT_EQ(f.at(3, 3), kLiquidBackground);

  gfx::FrameBuffer g2 = frame(4, 4, 0);
  draw_liquid_flat(g, g2, -3, 2, -7);  // a negative cell is 1
  // The grid's top is at y = 2, so row 1 of the frame keeps its fill of 0 and row 2 is the first
  // one covered.
  EXPECT_EQ(g2.at(0, 1), 0u);
  EXPECT_EQ(g2.at(0, 2), kLiquidBackground);
}

TEST(LiquidFlatDraw, HugeCellsAndOffsetsOnlyVisitTheFrame) {
  LiquidGrid g = grid(64, 64);
  g.dye_b[0] = 1;
  gfx::FrameBuffer f = frame(32, 16, 0);
  const auto start = std::chrono::steady_clock::now();
  // A cell size of INT32_MAX makes cell (0, 0) cover the whole 32 x 16 frame in dye B's colour.
  // The timing bound shows the draw visits only frame pixels, not the cell's whole area.
  draw_liquid_flat(g, f, -5, -5, INT32_MAX);
  draw_liquid_flat(g, f, INT32_MAX, INT32_MIN, INT32_MAX);  // entirely outside
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The second draw lies wholly off the frame, so it must leave the first draw's colour
  // everywhere.
  for (std::uint32_t p : f.pixels) EXPECT_EQ(p, gfx::pack_rgb(244, 180, 58));
}

// A camera looking down at the origin from straight above.
gfx::Camera camera_above() {
  // Projection scale here is focal / distance = 100 / 10 = 10 pixels per world unit, centred on
  // pixel (50, 50).
  gfx::Camera c;
  c.cos_pitch = 0;
  c.sin_pitch = -1;
  c.centre_x = 50;
  c.centre_y = 50;
  c.focal = 100;
  c.distance = 10;
  return c;
}

// Maps s and t in 0..1 onto a 4 x 4 square on the y = 0 plane centred at the origin: s = 0 gives x
// = -2 and s = 1 gives x = 2.
Vec3 plane_point(float s, float t) { return {(s - 0.5f) * 4, 0, (t - 0.5f) * 4}; }
Vec3 sphere_point(float s, float t) {
  // s runs a full turn of longitude and t runs pole to pole on a radius-2 sphere. t = 0 gives (0,
  // 2, 0) and t = 1 gives (0, -2, 0), so t > 0.5 is the lower half.
  const float a = 6.2831855f * s, p = 3.1415927f * t;
  return {2 * std::cos(a) * std::sin(p), 2 * std::cos(p), 2 * std::sin(a) * std::sin(p)};
}

int painted(const gfx::FrameBuffer& f) {
  int n = 0;
  // Frames start black, so this counts pixels the draw set to any non-black colour.
  for (std::uint32_t p : f.pixels) n += (p & 0xFFFFFF) != 0;
  return n;
}

TEST(LiquidSurfaceDraw, FlatSquareIsSeenFromBothSides) {
  LiquidGrid g = grid(4, 4);
  LiquidSurface flat{0, 0, 0, 0, 2, 3};
  for (float pitch : {1.0f, -1.0f}) {
    gfx::Camera cam = camera_above();
    // sin_pitch +1 views the square from below, and -1 from above. Both must paint it, so the flat
    // kind is drawn from either side.
    cam.sin_pitch = pitch;
    gfx::FrameBuffer f = frame(100, 100, 0);
    draw_liquid_surface(g, gfx::whole_frame(f), cam, flat, plane_point, false, false);
    // 4 x 4 world units at depth 0 and focal 100 / distance 10: a 40-pixel square.
    EXPECT_NEAR(painted(f), 1600, 200) << pitch;
    EXPECT_EQ(f.at(50, 50) & 0xFFFFFF, kLiquidBackground);
  }
}

TEST(LiquidSurfaceDraw, FarSideOfTheSphereIsSkipped) {
  LiquidGrid g = grid(8, 8);
  // Dye only on the lower half of the sphere (t > 0.5), which faces away from
  // a camera above.
  for (std::size_t y = 4; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) g.dye_a[y * 8 + x] = 1;
  LiquidSurface sphere{1, 0, 0, 0, 2, 3};
  gfx::FrameBuffer f = frame(100, 100, 0);
  // No pixel may take dye A's colour, which shows the dyed far half was skipped. The painted count
  // shows the near, undyed half was drawn.
  draw_liquid_surface(g, gfx::whole_frame(f), camera_above(), sphere, sphere_point, true, false);
  EXPECT_GT(painted(f), 300);
  for (std::uint32_t p : f.pixels) EXPECT_NE(p & 0xFFFFFF, gfx::pack_rgb(44, 115, 248));
}

TEST(LiquidSurfaceDraw, CellsBehindTheNearPlaneAreDropped) {
  LiquidGrid g = grid(4, 4);
  gfx::Camera cam = camera_above();
  cam.distance = -1;  // the whole square lies behind the eye
  gfx::FrameBuffer f = frame(100, 100, 0);
  draw_liquid_surface(g, gfx::whole_frame(f), cam, LiquidSurface{0, 0, 0, 0, 2, 3}, plane_point,
                      true, false);
  EXPECT_EQ(painted(f), 0);
}

TEST(LiquidSurfaceDraw, NormalsPointOutward) {
  const LiquidSurface kinds[] = {
      {2, 0, 0, 0, 2, 3}, {3, 0, 0, 0, 2, 3}, {4, 0, 0, 0, 2, 3}, {-1, 0, 0, 0, 2, 3}};
  // Kind 0, the flat square, has no normal.
  EXPECT_FALSE(liquid_surface_normal(LiquidSurface{0, 0, 0, 0, 2, 3}, 0.3f, 0.3f).has_value());
  const Vec3 cylinder = *liquid_surface_normal(kinds[0], 0, 0.5f);
  EXPECT_FLOAT_EQ(cylinder.x, 1);
  const Vec3 cone = *liquid_surface_normal(kinds[1], 0, 0.5f);
  EXPECT_GT(cone.y, 0);
  const Vec3 bowl = *liquid_surface_normal(kinds[2], 0, 0);
  EXPECT_FLOAT_EQ(bowl.y, -1);
  const Vec3 sphere = *liquid_surface_normal(kinds[3], 0, 0);  // negative kinds are spheres
  EXPECT_FLOAT_EQ(sphere.y, 1);
}

}  // namespace
}  // namespace kest::sim
