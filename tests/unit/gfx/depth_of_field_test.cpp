// Depth of field: blur amounts at the default focus and range, the radius
// mapping and its bound, the size rules, the mark carried through, and the
// lens fringe on a uniform frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "gfx/colour.hpp"
#include "gfx/depth_of_field.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

DepthBuffer flat_depth(int w, int h, float d) {
  return DepthBuffer(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), d);
}

TEST(DepthOfField, BlurAmountsAtTheDefaults) {
  struct Case {
    float depth, amount;
  } cases[] = {{30, 0},  {45, 0.25f}, {15, 0.25f}, {90, 1},
               {-30, 1}, {500, 1},    {kInf, 1},   {std::nanf(""), 1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(dof_blur_amount(c.depth, 30, 60), c.amount) << c.depth;
  EXPECT_FLOAT_EQ(dof_blur_amount(31, 30, 0), 1);  // range raised to 0.001
}

TEST(DepthOfField, RadiusMappingAndBound) {
  struct Case {
    double radius;
    int box;
  } cases[] = {{0, 0}, {-5, 0}, {std::nan(""), 0}, {0.9, 0},    {1, 1},        {2, 1}, {3, 2},
               {4, 2}, {5, 3},  {20, 10},          {1e300, 20}, {HUGE_VAL, 20}};
  // A 80 x 60 frame bounds the radius at 40, so the box at 20.
  for (const Case& c : cases) EXPECT_EQ(dof_box_radius(c.radius, 80, 60), c.box) << c.radius;
}

TEST(DepthOfField, HugeRadiusIsQuickAndEqualsTheBound) {
  host::WorkerPool pool(2);
  FrameBuffer a = testing::make_frame(80, 60);
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    a.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  FrameBuffer b = a;
  const DepthBuffer d = flat_depth(80, 60, kInf);
  const auto start = std::chrono::steady_clock::now();
  apply_depth_of_field(a, d, 1e18, 30, 60, 0, pool);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  apply_depth_of_field(b, d, 40, 30, 60, 0, pool);
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(DepthOfField, SizeRulesAndSharpPixels) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(8, 8);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = i % 2 ? 0xFFFFFF : 0;
  const FrameBuffer before = f;
  DepthBuffer d = flat_depth(8, 8, kInf);
  d.pop_back();
  apply_depth_of_field(f, d, 3, 30, 60, 0, pool);  // depth buffer of another size
  EXPECT_EQ(f.pixels, before.pixels);
  apply_depth_of_field(f, flat_depth(8, 8, 30), 3, 30, 60, 0, pool);  // all in focus
  EXPECT_EQ(f.pixels, before.pixels);
  apply_depth_of_field(f, flat_depth(8, 8, kInf), 0, 30, 60, 0, pool);  // radius 0
  EXPECT_EQ(f.pixels, before.pixels);
  FrameBuffer small = testing::make_frame(3, 8, 0xFFFFFF);
  small.pixels[0] = 0;
  apply_depth_of_field(small, flat_depth(3, 8, kInf), 3, 30, 60, 0, pool);
  EXPECT_EQ(small.pixels[0], 0u);
  apply_depth_of_field(f, flat_depth(8, 8, kInf), 3, 30, 60, 0, pool);  // blurred
  EXPECT_NE(f.pixels, before.pixels);
}

TEST(DepthOfField, UniformFrameKeepsColourAndMarks) {
  host::WorkerPool pool(2);
  FrameBuffer f = testing::make_frame(10, 9, pack_rgb(200, 100, 0));
  f.pixels[7] |= kMarkBit;
  apply_depth_of_field(f, flat_depth(10, 9, kInf), 3, 30, 60, 0, pool);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    EXPECT_EQ(f.pixels[i], pack_rgb(200, 100, 0) | (i == 7 ? kMarkBit : 0)) << i;
  }
}

TEST(DepthOfField, FringeMixesNeighbouringChannels) {
  host::WorkerPool pool(1);
  FrameBuffer f = testing::make_frame(10, 9, pack_rgb(200, 100, 0));
  apply_depth_of_field(f, flat_depth(10, 9, kInf), 3, 30, 60, 1, pool);
  // Full blur, fringe 1: k = 0.22; red 0.78 x 200, green 0.22 x 200 + 0.78 x 100, blue 0.22 x 100.
  EXPECT_EQ(f.at(5, 4), pack_rgb(156, 122, 22));
}

}  // namespace
}  // namespace kest::gfx
