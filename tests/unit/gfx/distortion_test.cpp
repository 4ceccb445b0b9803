// Screen distortion: small amplitudes give the single-wrap fetch of the row
// and column offsets, any amplitude stays inside the frame, the frame keeps
// the distorted pixels and the scratch the source, blocks, and no-ops.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/distortion.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

// Every pixel names its own position: index + 1.
FrameBuffer numbered(int w, int h) {
  FrameBuffer f = testing::make_frame(w, h);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint32_t>(i + 1);
  return f;
}

std::int32_t trunc_offset(float v) { return static_cast<std::int32_t>(v); }

// The fetch for small amplitudes: float offsets truncated, one wrap.
std::uint32_t expected_word(const FrameBuffer& src, int x, int y, float a, float t) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const std::int32_t ra = trunc_offset(std::sin(0.018f * fy + 0.8f * t) * a +
                                       std::sin(0.005f * fy - 0.5f * t) * a * 0.6f);
  const std::int32_t rb = trunc_offset(std::sin(0.04f * fy + 1.1f * t) * a * 0.4f);
  const std::int32_t ca = trunc_offset(std::sin(0.02f * fx + 0.7f * t) * a +
                                       std::sin(0.006f * fx + 0.45f * t) * a * 0.6f);
  const std::int32_t cb = trunc_offset(std::sin(0.05f * fx + 0.9f * t) * a * 0.4f);
  std::int32_t sx = x + ra + cb, sy = y + rb + ca;
  if (sx < 0)
    sx += src.width;
  else if (sx >= src.width)
    sx -= src.width;
  if (sy < 0)
    sy += src.height;
  else if (sy >= src.height)
    sy -= src.height;
  return src.at(sx, sy);
}

TEST(ScreenDistort, SmallAmplitudeFetchesThePartPixels) {
  for (std::size_t workers : {1, 2, 8}) {
    host::WorkerPool pool(workers);
    const FrameBuffer source = numbered(61, 43);
    FrameBuffer f = source;
    std::vector<std::uint32_t> scratch;
    apply_screen_distort(f, scratch, 1, 9, 2.5f, pool);
    int moved = 0;
    for (int y = 0; y < 43; ++y) {
      for (int x = 0; x < 61; ++x) {
        ASSERT_EQ(f.at(x, y), expected_word(source, x, y, 9, 2.5f)) << x << "," << y;
        moved += f.at(x, y) != source.at(x, y);
      }
    }
    EXPECT_GT(moved, 1000);
    EXPECT_EQ(scratch, source.pixels);  // the scratch keeps the source
  }
}

TEST(ScreenDistort, AnyAmplitudeStaysInsideTheFrame) {
  host::WorkerPool pool(2);
  for (float a : {5000.0f, 1e12f, 3e38f, HUGE_VALF}) {
    for (double block : {1.0, 3.0}) {
      FrameBuffer f = numbered(37, 23);
      std::vector<std::uint32_t> scratch;
      apply_screen_distort(f, scratch, block, a, 1.25f, pool);
      for (std::uint32_t w : f.pixels) ASSERT_TRUE(w >= 1 && w <= 37u * 23u) << a;
    }
  }
  // Offsets of whole frame sizes wrap to a true modulo: a row offset of
  // -(width + 1) fetches one column to the left.
  const DistortOffsets o = distort_offsets(37, 23, 5000, 1.25f);
  FrameBuffer src = numbered(37, 23);
  std::vector<std::uint32_t> out(src.pixels.size());
  distort_rows(src.pixels, out.data(), 37, 23, o, 0, 23);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      const std::int64_t sx = ((x + std::int64_t{o.row_dx[static_cast<std::size_t>(y)]} +
                                o.col_dx[static_cast<std::size_t>(x)]) %
                                   37 +
                               37) %
                              37;
      const std::int64_t sy = ((y + std::int64_t{o.row_dy[static_cast<std::size_t>(y)]} +
                                o.col_dy[static_cast<std::size_t>(x)]) %
                                   23 +
                               23) %
                              23;
      ASSERT_EQ(out[static_cast<std::size_t>(y * 37 + x)],
                src.at(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
}

TEST(ScreenDistort, NoAmplitudeChangesNothing) {
  host::WorkerPool pool(1);
  for (float a : {0.0f, -4.0f, std::nanf("")}) {
    FrameBuffer f = numbered(10, 10);
    std::vector<std::uint32_t> scratch;
    EXPECT_GE(apply_screen_distort(f, scratch, 1, a, 0, pool), 0);
    EXPECT_EQ(f.pixels, numbered(10, 10).pixels);
    EXPECT_TRUE(scratch.empty());
  }
  FrameBuffer thin = numbered(1, 10);
  std::vector<std::uint32_t> scratch;
  apply_screen_distort(thin, scratch, 1, 8, 0, pool);
  EXPECT_EQ(thin.pixels, numbered(1, 10).pixels);
}

TEST(ScreenDistort, BlocksTakeTheirCornerPixel) {
  host::WorkerPool pool(2);
  const FrameBuffer source = numbered(10, 10);
  FrameBuffer f = source;
  std::vector<std::uint32_t> scratch;
  apply_screen_distort(f, scratch, 4.7, 3, 0.5f, pool);  // block 4: starts 0, 4, 8
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const int bx = x / 4 * 4, by = y / 4 * 4;
      ASSERT_EQ(f.at(x, y), expected_word(source, bx, by, 3, 0.5f)) << x << "," << y;
    }
  }
  // A block of at least the frame fills it with one word; 0 counts as 1.
  FrameBuffer whole = source;
  apply_screen_distort(whole, scratch, 1e30, 3, 0.5f, pool);
  EXPECT_EQ(testing::touched(whole, whole.pixels[0]).size(), 0u);
  FrameBuffer zero = source, one = source;
  std::vector<std::uint32_t> s1, s2;
  apply_screen_distort(zero, s1, 0, 3, 0.5f, pool);
  apply_screen_distort(one, s2, 1, 3, 0.5f, pool);
  EXPECT_EQ(zero.pixels, one.pixels);
}

TEST(ScreenDistort, SecondCallDistortsTheShownFrame) {
  host::WorkerPool pool(1);
  FrameBuffer f = numbered(20, 12);
  std::vector<std::uint32_t> scratch;
  apply_screen_distort(f, scratch, 1, 4, 1, pool);
  const std::vector<std::uint32_t> first = f.pixels;
  apply_screen_distort(f, scratch, 1, 4, 1, pool);
  EXPECT_EQ(scratch, first);  // the source of the second call was the first result
}

}  // namespace
}  // namespace kest::gfx
