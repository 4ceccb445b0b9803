// The tone pass and the tone-ramp setters: the default ramp on single pixels,
// marks, clearing, the soft band edges, the gain caps and the pre-curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/textures.hpp"
#include "gfx/toon.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

std::uint32_t grey(std::uint32_t v) { return pack_rgb(v, v, v); }

TEST(TonePass, DefaultRampTable) {
  const ToneRamp ramp = reset_tone_ramp();
  struct Case {
    std::uint32_t in, out;
  } cases[] = {
      {grey(128), grey(127)},           // middle band: level 0.5
      {grey(64), grey(75)},             // on the lower soft edge of the middle band
      {0xFF0000, 0xFF0000},             // pure red: level 0.5, gain saturates red
      {0x0000FF, 0x0000B2},             // pure blue: dark band 0.08 -> 178
      {0x000001, 0x000001},             // luminance below 1.5 is left
      {0x000000, 0x000000},             //
      {0x000000 | kMarkBit, 0x000000},  // a mark is stripped, the colour kept
      {0x123456 | kMarkBit, 0x123456},  //
      {grey(255), grey(255)},           // white stays white
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tone_map_pixel(c.in, ramp), c.out) << std::hex << c.in;
  }
}

TEST(TonePass, ClearedRampOnlyStripsMarks) {
  ToneRamp ramp = reset_tone_ramp();
  clear_tone_stops(ramp);
  EXPECT_EQ(tone_map_pixel(grey(128), ramp), grey(128));
  EXPECT_EQ(tone_map_pixel(0x0000FF, ramp), 0x0000FFu);
  EXPECT_EQ(tone_map_pixel(0x123456 | kMarkBit, ramp), 0x123456u);
}

TEST(TonePass, WholeFrameLeavesNoMark) {
  FrameBuffer f = testing::make_frame(70, 67, grey(128));
  for (std::size_t i = 0; i < f.pixels.size(); i += 3) f.pixels[i] = 0x00FF00 | kMarkBit;
  host::WorkerPool pool(2);
  apply_tone_pass(f, reset_tone_ramp(), pool);
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    ASSERT_EQ(f.pixels[i], i % 3 == 0 ? 0x00FF00u : grey(127)) << i;
  }
}

TEST(TonePass, SingleStopMapsEveryPixelToItsLevel) {
  ToneRamp ramp = reset_tone_ramp();
  clear_tone_stops(ramp);
  add_tone_stop(ramp, 0.5f, 0.4f);
  ramp.highlight_keep = 0;
  for (float u : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) EXPECT_EQ(tone_level(ramp, u), 0.4f) << u;
  // Level 0.4 -> luminance 102 whatever the input grey (less a truncated ulp).
  EXPECT_EQ(tone_map_pixel(grey(60), ramp), grey(101));
  EXPECT_EQ(tone_map_pixel(grey(200), ramp), grey(102));
}

TEST(TonePass, SoftEdgesAndHardSteps) {
  ToneRamp ramp = reset_tone_ramp();
  // At an interior stop the level is the mean of its two bands.
  EXPECT_NEAR(tone_level(ramp, 0.25f), (0.08f + 0.5f) / 2, 1e-6);
  EXPECT_NEAR(tone_level(ramp, 0.6f), (0.5f + 1.0f) / 2, 1e-6);
  // Edges are +-0.04 around 0.25 and +-0.056 around 0.6.
  EXPECT_EQ(tone_level(ramp, 0.209f), 0.08f);
  EXPECT_EQ(tone_level(ramp, 0.291f), 0.5f);
  EXPECT_EQ(tone_level(ramp, 0.543f), 0.5f);
  EXPECT_GT(tone_level(ramp, 0.545f), 0.5f);
  EXPECT_EQ(tone_level(ramp, 0.657f), 1.0f);
  // Softness 0: a hard step function.
  set_tone_soft(ramp, 0, 0.65f);
  EXPECT_EQ(tone_level(ramp, 0.2499f), 0.08f);
  EXPECT_EQ(tone_level(ramp, 0.25f), 0.5f);
  // Smooth: linear between stops.
  set_tone_smooth(ramp, 1);
  EXPECT_NEAR(tone_level(ramp, 0.125f), 0.29f, 1e-6);
}

TEST(TonePass, EqualPositionsGiveAHardStepToTheLaterStop) {
  ToneRamp ramp = reset_tone_ramp();
  clear_tone_stops(ramp);
  add_tone_stop(ramp, 0.0f, 0.1f);
  add_tone_stop(ramp, 0.5f, 0.3f);  // never used: its segment has zero width
  add_tone_stop(ramp, 0.5f, 0.7f);
  add_tone_stop(ramp, 1.0f, 0.9f);
  EXPECT_EQ(tone_level(ramp, 0.4999f), 0.1f);
  EXPECT_EQ(tone_level(ramp, 0.5f), 0.7f);
  EXPECT_EQ(tone_level(ramp, 0.5001f), 0.7f);
}

TEST(TonePass, GainIsCapped) {
  ToneRamp ramp = reset_tone_ramp();
  clear_tone_stops(ramp);
  add_tone_stop(ramp, 0, 1);  // every pixel wants white
  ramp.highlight_keep = 0;
  EXPECT_EQ(tone_map_pixel(grey(10), ramp), grey(22));   // below 14: x 2.2
  EXPECT_EQ(tone_map_pixel(grey(20), ramp), grey(80));   // x 4
  EXPECT_EQ(tone_map_pixel(0x104000, ramp), 0x40FF00u);  // x 4, green saturates alone
}

TEST(TonePass, IdentityCurveKeepsLuminance) {
  ToneRamp plain = reset_tone_ramp();
  ToneRamp curved = plain;
  set_tone_bezier(curved, 0.33333334f, 0.6666667f);
  for (std::uint32_t v = 2; v < 256; v += 3) {
    const std::uint32_t a = tone_map_pixel(grey(v), plain), b = tone_map_pixel(grey(v), curved);
    EXPECT_LE(std::abs(static_cast<int>(blue_of(a)) - static_cast<int>(blue_of(b))), 1) << v;
  }
  // a = 1, b = 0: an S-curve pushes darks down and lights up.
  set_tone_bezier(curved, 1, 0);
  set_tone_smooth(curved, 1);
  set_tone_smooth(plain, 1);
  EXPECT_GT(blue_of(tone_map_pixel(grey(40), curved)), blue_of(tone_map_pixel(grey(40), plain)));
}

TEST(TonePass, RowsEqualOneWordAtATime) {
  // Runs of one word, marked runs, words with the top bits set and scattered
  // colours (many alike in the table's slots), on three ramps.
  std::vector<std::uint32_t> words;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t w = next();
    switch (i % 5) {
      case 0:
        w &= 0x00FFFFFFu;
        break;
      case 1:
        w = (w & 0x00FFFFFFu) | kMarkBit;
        break;
      case 2:
        w &= 0x000F0F0Fu;
        break;
      default:
        break;
    }
    int run = static_cast<int>(next() % 9);
    for (int r = 0; r <= run; ++r) words.push_back(w);
  }
  ToneRamp smooth = reset_tone_ramp();
  smooth.smooth = true;
  ToneRamp curved = reset_tone_ramp();
  curved.bezier = true;
  curved.bezier_c1 = 0.1f;
  curved.bezier_c2 = 0.9f;
  for (const ToneRamp& ramp : {reset_tone_ramp(), smooth, curved}) {
    std::vector<std::uint32_t> rows = words;
    tone_map_rows(rows, ramp);
    for (std::size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(rows[i], tone_map_pixel(words[i], ramp)) << i;
    }
  }
}

// The pass works four words at a time with the one-word operations lane by
// lane; on every ramp below each word must come out as tone_map_pixel gives
// it: all greys and their neighbours (every luminance edge of the ramps),
// scattered colours, marks, top bits and runs.
TEST(TonePass, RowsEqualOneWordOnHardRamps) {
  std::vector<std::uint32_t> words;
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (std::uint32_t d : {0x000000u, 0x000001u, 0x000100u, 0x010000u, 0x010101u}) {
      words.push_back(grey(v) + d <= 0xFFFFFFu ? grey(v) + d : grey(v));
      words.push_back(grey(v) ^ d);
    }
  }
  for (std::uint32_t k = 0; k < 200000; ++k) {
    std::uint32_t w = (k * 2654435761u) >> 8;
    if (k % 7 == 0) w |= kMarkBit;
    if (k % 11 == 0) w |= 0xFE000000u;
    words.push_back(w);
    if (k % 5 == 0) words.push_back(w);  // a run of two
  }
  auto stops = [](std::initializer_list<ToneStop> list) {
    ToneRamp r = reset_tone_ramp();
    r.stops = list;
    return r;
  };
  std::vector<ToneRamp> ramps;
  ramps.push_back(reset_tone_ramp());
  ramps.push_back(reset_tone_ramp());
  ramps.back().smooth = true;
  ramps.push_back(reset_tone_ramp());
  set_tone_bezier(ramps.back(), 0.1f, 0.9f);
  ramps.push_back(reset_tone_ramp());
  set_tone_bezier(ramps.back(), 1, 0);
  ramps.back().smooth = true;
  ramps.push_back(reset_tone_ramp());
  set_tone_soft(ramps.back(), 0, 0.65f);
  ramps.push_back(reset_tone_ramp());
  set_tone_soft(ramps.back(), 1, 1);
  ramps.push_back(reset_tone_ramp());
  set_tone_soft(ramps.back(), 0.32f, 0);
  ramps.push_back(stops({{0.3f, 0.2f}, {0.7f, 0.9f}}));
  ramps.push_back(stops({{0, 0.1f}, {0.5f, 0.3f}, {0.5f, 0.7f}, {1, 0.9f}}));
  ramps.push_back(stops({{0, 0}, {1, 1}}));
  ramps.push_back(stops({{0, -0.0f}, {0.5f, -0.0f}, {1, 1}}));
  // A zigzag of nine stops, and the same without its 0.8 stop (eight).
  ramps.push_back(stops({{0.1f, 0.9f},
                         {0.2f, 0.1f},
                         {0.3f, 0.8f},
                         {0.4f, 0.2f},
                         {0.5f, 0.7f},
                         {0.6f, 0.3f},
                         {0.7f, 0.6f},
                         {0.8f, 0.5f},
                         {0.9f, 0.4f}}));
  ramps.push_back(ramps.back());
  ramps.back().stops.erase(ramps.back().stops.begin() + 7);
  ramps.push_back(stops({{0.5f, 0.4f}}));
  ramps.push_back(stops({{0.2f, 0.3f}, {std::nanf(""), 0.5f}, {0.8f, 0.9f}}));
  const float nan = std::nanf(""), inf = INFINITY;
  for (float c : {nan, inf, -inf}) {
    ramps.push_back(reset_tone_ramp());
    set_tone_bezier(ramps.back(), c, 0.5f);
    ramps.push_back(reset_tone_ramp());
    set_tone_bezier(ramps.back(), 0.5f, c);
    ramps.back().smooth = true;
  }
  for (std::size_t r = 0; r < ramps.size(); ++r) {
    std::vector<std::uint32_t> rows = words;
    tone_map_rows(rows, ramps[r]);
    for (std::size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(rows[i], tone_map_pixel(words[i], ramps[r])) << "ramp " << r << " word " << i;
    }
  }
}

// A NaN pre-curve with one stop: the level is that stop's, not a read past
// the end of the stops.
TEST(TonePass, NanCurveWithOneStop) {
  ToneRamp ramp = reset_tone_ramp();
  clear_tone_stops(ramp);
  add_tone_stop(ramp, 0.5f, 0.4f);
  EXPECT_EQ(tone_level(ramp, std::nanf("")), 0.4f);
}

TEST(ToneRampSetters, Table) {
  ToneRamp r = reset_tone_ramp();
  clear_tone_stops(r);
  add_tone_stop(r, 0.5f, 0.2f);
  add_tone_stop(r, 0.1f, 0.9f);
  ASSERT_EQ(r.stops.size(), 2u);
  EXPECT_EQ(r.stops[0].position, 0.1f);
  EXPECT_EQ(r.stops[0].value, 0.9f);
  EXPECT_EQ(r.stops[1].position, 0.5f);
  add_tone_stop(r, 2, -1);
  EXPECT_EQ(r.stops.back().position, 1.0f);
  EXPECT_EQ(r.stops.back().value, 0.0f);

  set_tone_soft(r, 1.5f, 0.65f);
  EXPECT_EQ(r.softness, 1.0f);
  EXPECT_EQ(r.highlight_keep, 0.65f);

  struct SmoothCase {
    double flag;
    bool on;
  } smooth[] = {{0.5, false}, {0.50000001, false}, {0.51, true}, {0, false}, {-3, false}};
  for (const SmoothCase& c : smooth) {
    set_tone_smooth(r, c.flag);
    EXPECT_EQ(r.smooth, c.on) << c.flag;
  }

  set_tone_bezier(r, 0.2f, 0.6666667f);
  EXPECT_TRUE(r.bezier);
  EXPECT_EQ(r.bezier_c1, 0.2f);
  set_tone_bezier_off(r);
  EXPECT_FALSE(r.bezier);
  EXPECT_EQ(r.bezier_c1, 0.2f);  // kept

  r = reset_tone_ramp();
  EXPECT_EQ(r.stops.size(), 4u);
  EXPECT_FALSE(r.bezier);
  EXPECT_FALSE(r.smooth);
  EXPECT_EQ(r.softness, 0.32f);
}

TEST(ToneRampSetters, ShadowSmooth) {
  ToneRamp r = reset_tone_ramp();
  set_shadow_smooth(r, 1);
  EXPECT_TRUE(r.bezier);
  EXPECT_TRUE(r.smooth);
  EXPECT_NEAR(r.bezier_c1, 0.533f, 1e-6);
  EXPECT_NEAR(r.bezier_c2, 0.467f, 1e-6);
  set_shadow_smooth(r, 0.05);
  EXPECT_FALSE(r.bezier);
  EXPECT_FALSE(r.smooth);
  set_shadow_smooth(r, 100);
  EXPECT_EQ(r.bezier_c1, 1.0f);
  EXPECT_EQ(r.bezier_c2, 0.0f);
  // tone_bezier, then shadow_smooth(0): the curve is off.
  set_tone_bezier(r, 0.3f, 0.4f);
  set_shadow_smooth(r, 0);
  EXPECT_FALSE(r.bezier);
  set_shadow_smooth(r, std::nan(""));
  EXPECT_FALSE(r.smooth);
}

}  // namespace
}  // namespace kest::gfx
