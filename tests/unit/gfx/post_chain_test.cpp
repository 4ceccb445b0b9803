// The chain: defaults (tone only), the cleared ramp, order and skip rules,
// the settings setters, and pictures that do not depend on the number of
// workers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gfx/ambient_occlusion.hpp"
#include "gfx/bloom.hpp"
#include "gfx/colour.hpp"
#include "gfx/depth_of_field.hpp"
#include "gfx/distortion.hpp"
#include "gfx/fog.hpp"
#include "gfx/fxaa.hpp"
#include "gfx/outlines.hpp"
#include "gfx/post_chain.hpp"
#include "gfx/toon.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
std::uint32_t grey(std::uint32_t v) { return pack_rgb(v, v, v); }

// A small 3-D-looking scene: random colours, a background at +infinity,
// boxes at several depths and a sprinkle of marked 2-D pixels.
struct Scene {
  FrameBuffer frame;
  DepthBuffer depth;
};
// The background gets dim colours (each channel masked to 0x3F). Twelve boxes, clipped at the
// frame edge, sit at depths 2 to 41, with depth rising 0.05 per column so neighbours inside a box
// stay below the 0.5 outline threshold. 200 random pixels, possibly repeating, become marked
// white.
Scene make_scene(int w, int h, unsigned seed = 3) {
  std::mt19937 rng(seed);
  Scene s{testing::make_frame(w, h), DepthBuffer(static_cast<std::size_t>(w * h), kInf)};
  for (auto& p : s.frame.pixels) p = static_cast<std::uint32_t>(rng()) & 0x3F3F3F;
  for (int box = 0; box < 12; ++box) {
    const int x0 = static_cast<int>(rng() % static_cast<unsigned>(w)),
              y0 = static_cast<int>(rng() % static_cast<unsigned>(h));
    const int bw = 3 + static_cast<int>(rng() % 20), bh = 3 + static_cast<int>(rng() % 20);
    const float d = 2.0f + static_cast<float>(rng() % 40);
    const std::uint32_t c = static_cast<std::uint32_t>(rng()) & 0xFFFFFF;
    for (int y = y0; y < std::min(h, y0 + bh); ++y) {
      for (int x = x0; x < std::min(w, x0 + bw); ++x) {
        const std::size_t i = static_cast<std::size_t>(y * w + x);
        s.frame.pixels[i] = c;
        s.depth[i] = d + 0.05f * static_cast<float>(x - x0);
      }
    }
  }
  for (int i = 0; i < 200; ++i) s.frame.pixels[rng() % s.frame.pixels.size()] = 0xFFFFFF | kMarkBit;
  return s;
}

// Occlusion, outlines, bloom and FXAA are all switched on, so a test can compare the whole chain
// pass by pass.
PostSettings everything_on() {
  PostSettings s;
  set_ssao(s, 0.8f, 3, 12);
  set_toon_outlines(s, 1.5f, 0x102030, 0.5f);
  set_bloom(s, 0.9f, 0.5f);
  set_fxaa(s, 1);
  return s;
}

TEST(PostChain, DefaultsRunOnlyTheTonePass) {
  host::WorkerPool pool(2);
  FrameBuffer f = testing::make_frame(16, 16, grey(128));
  f.pixels[3] = 0x00FF00 | kMarkBit;
  DepthBuffer d(256, 5.0f);
  d[40] = 1;  // a depth edge: no outline, no occlusion by default
  // The default ramp maps grey 128 to 127 and clears the mark bit, leaving the marked pixel's
  // colour as it was. The depth edge at index 40 draws nothing because outlines and occlusion are
  // off by default.
  run_post_passes(f, d, PostSettings(), reset_tone_ramp(), pool);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    EXPECT_EQ(f.pixels[i], i == 3 ? 0x00FF00u : grey(127)) << i;
  }
  // With the ramp cleared only the marks go.
  ToneRamp cleared = reset_tone_ramp();
  clear_tone_stops(cleared);
  FrameBuffer g = testing::make_frame(16, 16, grey(128));
  g.pixels[3] = 0x00FF00 | kMarkBit;
  run_post_passes(g, d, PostSettings(), cleared, pool);
  for (std::size_t i = 0; i < g.pixels.size(); ++i) {
    EXPECT_EQ(g.pixels[i], i == 3 ? 0x00FF00u : grey(128)) << i;
  }
}

TEST(PostChain, PassesRunInOrder) {
  host::WorkerPool pool(2);
  const PostSettings s = everything_on();
  Scene scene = make_scene(64, 48);
  FrameBuffer expected = scene.frame;
  // The chain's order is occlusion, outlines, tone, bloom, then FXAA; applying them by hand in
  // that order must match bit for bit.
  apply_ambient_occlusion(expected, scene.depth, s.ao_strength, s.ao_radius, s.ao_range, pool);
  paint_depth_outlines(expected, scene.depth, s.outline_width, s.outline_colour,
                       s.outline_depth_threshold, pool);
  apply_tone_pass(expected, reset_tone_ramp(), pool);
  apply_bloom(expected, s.bloom_strength, s.bloom_threshold, pool);
  apply_fxaa(expected, pool);
  run_post_passes(scene.frame, scene.depth, s, reset_tone_ramp(), pool);
  EXPECT_EQ(scene.frame.pixels, expected.pixels);
  // After the chain, every pixel has a zero top byte.
  for (std::uint32_t p : scene.frame.pixels) ASSERT_EQ(p & 0xFF000000u, 0u);
}

TEST(PostChain, SkipRules) {
  host::WorkerPool pool(1);
  const PostSettings s = everything_on();
  // Without a depth buffer occlusion and outlines are skipped, the rest runs.
  Scene scene = make_scene(40, 30);
  FrameBuffer expected = scene.frame;
  apply_tone_pass(expected, reset_tone_ramp(), pool);
  apply_bloom(expected, s.bloom_strength, s.bloom_threshold, pool);
  apply_fxaa(expected, pool);
  // An empty depth buffer skips only the two depth-based passes.
  run_post_passes(scene.frame, DepthBuffer(), s, reset_tone_ramp(), pool);
  EXPECT_EQ(scene.frame.pixels, expected.pixels);
  // A frame shorter than its size, or of size 0: nothing at all.
  FrameBuffer broken = testing::make_frame(8, 8, 0x123456 | kMarkBit);
  broken.pixels.pop_back();
  // Eight by eight needs 64 pixels; with 63, the chain leaves every pixel, mark bits included,
  // exactly as it was.
  run_post_passes(broken, DepthBuffer(64, 1.0f), s, reset_tone_ramp(), pool);
  for (std::uint32_t p : broken.pixels) EXPECT_EQ(p, 0x123456u | kMarkBit);
  FrameBuffer empty;
  run_post_passes(empty, DepthBuffer(), s, reset_tone_ramp(), pool);
}

TEST(PostSettings, Setters) {
  PostSettings s;
  set_ssao(s, 0.35f, 6, 12);
  EXPECT_EQ(s.ao_strength, 0.35f);
  // Strength clamps to at most 1, radius to at least 1 and range to at least 0.01. With NaN,
  // strength becomes 0 and the other two take those same floors.
  set_ssao(s, 2, 0.5f, 0);
  EXPECT_EQ(s.ao_strength, 1.0f);
  EXPECT_EQ(s.ao_radius, 1.0f);
  EXPECT_EQ(s.ao_range, 0.01f);
  set_ssao(s, std::nanf(""), std::nanf(""), std::nanf(""));
  EXPECT_EQ(s.ao_strength, 0.0f);
  EXPECT_EQ(s.ao_radius, 1.0f);
  EXPECT_EQ(s.ao_range, 0.01f);

  // Bloom strength clamps up to 0 and the threshold down to 0.99.
  set_bloom(s, -1, 2);
  EXPECT_EQ(s.bloom_strength, 0.0f);
  EXPECT_EQ(s.bloom_threshold, 0.99f);
  set_bloom(s, 0.45f, 0.74f);
  EXPECT_EQ(s.bloom_strength, 0.45f);

  struct FxaaCase {
    double on;
    bool fxaa;
  } fxaa[] = {{1, true},  {0.9, false},          {-1, true},
              {0, false}, {std::nan(""), false}, {1e300, true}};
  for (const FxaaCase& c : fxaa) {
    set_fxaa(s, c.on);
    EXPECT_EQ(s.fxaa, c.fxaa) << c.on;
  }

  set_toon_outlines(s, 2, 0x112233, 0.1f);
  EXPECT_EQ(s.outline_colour, 0x112233u);
  // The outline colour saturates to the 32-bit range: -5 gives 0 and 1e20 gives 0xFFFFFFFF.
  set_toon_outlines(s, 2, -5, 0.1f);
  EXPECT_EQ(s.outline_colour, 0u);
  set_toon_outlines(s, 2, 1e20, 0.1f);
  EXPECT_EQ(s.outline_colour, 0xFFFFFFFFu);

  Fog fog;
  EXPECT_FALSE(fog.on());
  // Channels clamp as for pictures: 300, -4 and 12.7 give 0xFF, 0x00 and 0x0C. Fog is off by
  // default and on once made.
  fog = make_fog(300, -4, 12.7, 1, 10);
  EXPECT_EQ(fog.colour, 0xFF000Cu);
  EXPECT_EQ(fog.start, 1.0f);
  EXPECT_EQ(fog.end, 10.0f);
  EXPECT_TRUE(fog.on());
}

// Every row or chunk pass, and the chain, at 1, 2 and 8 workers.
TEST(PostChain, PicturesDoNotDependOnWorkerCount) {
  // The chain runs twice around depth of field and two distortions that share one scratch buffer,
  // so each pass is checked after the others have changed the frame.
  auto render = [](std::size_t workers) {
    host::WorkerPool pool(workers);
    Scene scene = make_scene(203, 131, 11);
    const PostSettings settings = everything_on();
    std::vector<std::uint32_t> scratch;
    run_post_passes(scene.frame, scene.depth, settings, reset_tone_ramp(), pool);
    apply_depth_of_field(scene.frame, scene.depth, 5, 20, 15, 0.7f, pool);
    apply_screen_distort(scene.frame, scratch, 1, 7, 0.3f, pool);
    apply_screen_distort(scene.frame, scratch, 3, 2e9f, 1.7f, pool);
    run_post_passes(scene.frame, scene.depth, settings, reset_tone_ramp(), pool);
    return scene.frame.pixels;
  };
  const std::vector<std::uint32_t> one = render(1);
  EXPECT_EQ(render(2), one);
  EXPECT_EQ(render(8), one);
}

}  // namespace
}  // namespace kest::gfx
