// Bloom on a small bright block (the blur kernel and the composite probed by
// hand), dark frames, saturation and the size rules; FXAA weights, the
// untouched border and the size rules.
#include <gtest/gtest.h>

#include "gfx/bloom.hpp"
#include "gfx/colour.hpp"
#include "gfx/fxaa.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

std::uint32_t grey(std::uint32_t v) { return pack_rgb(v, v, v); }

// 32 x 32 black with a white 4 x 4 block at 16..19: only plane cell (4, 4)
// is bright; after the blur its light spreads by the kernel
// [1 2 3 4 5 4 3 2 1] / 25 along each axis.
FrameBuffer bright_block() {
  FrameBuffer f = testing::make_frame(32, 32);
  for (int y = 16; y < 20; ++y) {
    for (int x = 16; x < 20; ++x) f.pixels[static_cast<std::size_t>(y * 32 + x)] = 0xFFFFFF;
  }
  return f;
}

TEST(Bloom, BlurredGlowByHand) {
  host::WorkerPool pool(1);
  FrameBuffer f = bright_block();
  BloomPlanes planes = bloom_extract(f, 0.74f, pool);
  EXPECT_NEAR(planes.red.at(4, 4), 255.0f, 1e-3);
  EXPECT_EQ(planes.red.at(3, 4), 0.0f);
  bloom_blur_plane(planes.red, pool);
  EXPECT_NEAR(planes.red.at(4, 4), 255.0f * 5 / 25 * 5 / 25, 1e-3);
  EXPECT_NEAR(planes.red.at(2, 4), 255.0f * 3 / 25 * 5 / 25, 1e-3);
  EXPECT_NEAR(planes.red.at(0, 0), 255.0f * 1 / 25 * 1 / 25, 1e-3);

  apply_bloom(f, 1, 0.74f, pool);
  EXPECT_EQ(f.at(16, 16), 0xFFFFFFu);  // never darkens, saturates
  EXPECT_EQ(f.at(8, 16), grey(6));     // cell 2: 6.12
  EXPECT_EQ(f.at(22, 16), grey(7));    // between cells 5 (8.16) and 6 (6.12)
  EXPECT_EQ(f.at(0, 0), 0u);           // 0.41 truncates to nothing
}

TEST(Bloom, DarkFramesAndSizeRules) {
  host::WorkerPool pool(2);
  FrameBuffer dark = testing::make_frame(16, 16, grey(180));  // luma 0.706 < 0.74
  dark.pixels[5] = grey(100) | kMarkBit;
  apply_bloom(dark, 1, 0.74f, pool);
  EXPECT_EQ(dark.at(5, 0), grey(100) | kMarkBit);  // nothing added: word kept
  EXPECT_TRUE(testing::touched(dark, grey(180)).size() == 1);

  FrameBuffer low = testing::make_frame(16, 7, 0xFFFFFF);
  low.pixels[0] = 0;
  apply_bloom(low, 1, 0.5f, pool);  // 7 rows: no bloom
  EXPECT_EQ(low.pixels[0], 0u);
  FrameBuffer ok = testing::make_frame(8, 8, 0xFFFFFF);
  ok.pixels[0] = 0;
  apply_bloom(ok, 1, 0.5f, pool);
  EXPECT_NE(ok.pixels[0], 0u);
  apply_bloom(ok, 0, 0.5f, pool);  // strength 0: off
}

TEST(Fxaa, WeightTable) {
  struct Case {
    std::uint32_t contrast, weight;
  } cases[] = {{0, 0}, {23, 0}, {24, 64}, {69, 89}, {114, 115}, {200, 115}, {255, 115}};
  for (const Case& c : cases) EXPECT_EQ(fxaa_weight(c.contrast), c.weight) << c.contrast;
}

TEST(Fxaa, BlendsHighContrastPixels) {
  host::WorkerPool pool(1);
  struct Case {
    std::uint32_t centre, out_centre, out_neighbour;
  } cases[] = {
      {23, 23, 0},    // below the threshold: nothing
      {24, 18, 1},    // weight 64: (24 x 192) >> 8; neighbour (64 x 6) >> 8
      {114, 62, 12},  // weight 115: (114 x 141) >> 8; neighbour (115 x 28) >> 8
  };
  for (const Case& c : cases) {
    FrameBuffer f = testing::make_frame(5, 5);
    f.pixels[12] = grey(c.centre);
    apply_fxaa(f, pool);
    EXPECT_EQ(f.at(2, 2), grey(c.out_centre)) << c.centre;
    EXPECT_EQ(f.at(1, 2), grey(c.out_neighbour)) << c.centre;
    EXPECT_EQ(f.at(1, 1), 0u);
  }
}

TEST(Fxaa, BorderUntouchedAndSizeRules) {
  host::WorkerPool pool(2);
  FrameBuffer f = testing::make_frame(6, 5);
  for (int x = 0; x < 6; ++x) f.pixels[static_cast<std::size_t>(x)] = 0xFFFFFF;  // top row
  f.pixels[6 * 2] = 0xFFFFFF;                                                    // left column
  const FrameBuffer before = f;
  apply_fxaa(f, pool);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(f.at(x, 0), before.at(x, 0));
    EXPECT_EQ(f.at(x, 4), before.at(x, 4));
  }
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(f.at(0, y), before.at(0, y));
    EXPECT_EQ(f.at(5, y), before.at(5, y));
  }
  EXPECT_NE(f.at(1, 1), 0u);  // next to the bright border: blended

  FrameBuffer three = testing::make_frame(3, 3);
  three.pixels[4] = 0xFFFFFF;
  apply_fxaa(three, pool);
  EXPECT_NE(three.pixels[4], 0xFFFFFFu);
  FrameBuffer two = testing::make_frame(2, 2);
  two.pixels[0] = 0xFFFFFF;
  apply_fxaa(two, pool);
  EXPECT_EQ(two.pixels[0], 0xFFFFFFu);
}

}  // namespace
}  // namespace kest::gfx
