// The vtex_ pattern routines through a recording sink: segment counts,
// the stated geometry and colours, count conversions and the per-call cap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gfx/vector_patterns.hpp"

namespace kest::gfx {
namespace {

// One recorded segment: its colour and both end points in pattern u, v coordinates, kept in emit
// order so a test can index the n-th segment a routine produced.
struct Seg {
  Rgb colour;
  float u0, v0, u1, v1;
};

// Keeps every segment passed to emit, in call order; tests read segs.size() for counts and single
// entries for geometry and colour.
class Recorder final : public PatternSink {
 public:
  std::vector<Seg> segs;

 protected:
  // Appends with no filtering, so segs.size() equals the number of emit calls that reach the sink.
  void emit(Rgb c, float u0, float v0, float u1, float v1) override {
    segs.push_back({c, u0, v0, u1, v1});
  }
};

// Args is deduced from both the routine and the argument, so PagodaArgs{.tiers = 1} picks the
// pagoda's argument type and designated initialisers override only the named fields. A fresh
// Recorder is used for each call.
template <typename Args>
Recorder run(void (*draw)(PatternSink&, const Args&), const Args& a) {
  Recorder r;
  draw(r, a);
  return r;
}

// Packs channels as 0xRRGGBB: rgb(251, 41, 91) is 0xFB295B.
Rgb rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// The colours at hue 1.8 and 2.1 reappear as literal values in the pagoda and lotus tests. NaN
// must give black (0) rather than an arbitrary colour.
TEST(VectorPatterns, HueColourValues) {
  EXPECT_EQ(hue_colour(0.0f), 0x80EE12u);
  EXPECT_EQ(hue_colour(1.8f), rgb(251, 41, 91));
  EXPECT_EQ(hue_colour(2.1f), rgb(237, 17, 128));
  EXPECT_EQ(hue_colour(std::numeric_limits<float>::quiet_NaN()), 0u);
}

// Negatives and NaN give 0, fractions truncate (2.9 gives 2), and values beyond the range saturate
// at the uint64 maximum.
TEST(VectorPatterns, CountConversions) {
  EXPECT_EQ(pattern_count(-3), 0u);
  EXPECT_EQ(pattern_count(std::nan("")), 0u);
  EXPECT_EQ(pattern_count(2.9), 2u);
  EXPECT_EQ(pattern_count(1e30), std::numeric_limits<std::uint64_t>::max());
}

TEST(VectorPatterns, DefaultSegmentCounts) {
  struct Row {
    const char* name;
    std::size_t count;
    std::size_t expected;
  } rows[] = {
      {"pagoda", run(draw_vtex_pagoda, PagodaArgs{}).segs.size(), 33},
      {"torii", run(draw_vtex_torii, ToriiArgs{}).segs.size(), 25},
      {"spiked cog", run(draw_vtex_spiked_cog, SpikedCogArgs{}).segs.size(), 94},
      {"yantra", run(draw_vtex_yantra, YantraArgs{}).segs.size(), 40},
      {"chakra", run(draw_vtex_chakra, ChakraArgs{}).segs.size(), 64},
      {"lotus", run(draw_vtex_lotus, LotusArgs{}).segs.size(), 60},
      {"flower", run(draw_vtex_flower, FlowerArgs{}).segs.size(), 168},
      {"spiral", run(draw_vtex_spiral, SpiralArgs{}).segs.size(), 120},
      {"star", run(draw_vtex_star, StarArgs{}).segs.size(), 12},
      {"tessellated", run(draw_vtex_tessellated, TessellatedArgs{}).segs.size(), 700},
      {"halftone", run(draw_vtex_halftone, HalftoneArgs{}).segs.size(), 384},
      {"hyperbolic", run(draw_vtex_hyperbolic, HyperbolicArgs{}).segs.size(), 900},
      {"rings", run(draw_vtex_rings, RingsArgs{}).segs.size(), 36},
  };
  // The name is streamed into the message, so a mismatch reports which pattern failed.
  for (const Row& row : rows) EXPECT_EQ(row.count, row.expected) << row.name;
}

TEST(VectorPatterns, ZeroAndEdgeCounts) {
  // The rim switches from 24 segments to 3 x teeth at 9 teeth (no spokes).
  EXPECT_EQ(run(draw_vtex_spiked_cog, SpikedCogArgs{.teeth = 8, .spokes = 0}).segs.size(), 64u);
  EXPECT_EQ(run(draw_vtex_spiked_cog, SpikedCogArgs{.teeth = 9, .spokes = 0}).segs.size(), 70u);
  // With zero teeth the cog still emits 40 segments. Likewise the chakra without spokes, the
  // yantra without pairs and the pagoda without tiers keep a fixed frame of 48, 16 and 3 segments.
  // Patterns built only from repeats emit nothing at zero.
  EXPECT_EQ(run(draw_vtex_spiked_cog, SpikedCogArgs{.teeth = 0, .spokes = 0}).segs.size(), 40u);
  EXPECT_EQ(run(draw_vtex_chakra, ChakraArgs{.spokes = 0}).segs.size(), 48u);
  EXPECT_EQ(run(draw_vtex_yantra, YantraArgs{.pairs = 0}).segs.size(), 16u);
  EXPECT_EQ(run(draw_vtex_pagoda, PagodaArgs{.tiers = 0}).segs.size(), 3u);
  EXPECT_EQ(run(draw_vtex_tessellated, TessellatedArgs{.columns = 0}).segs.size(), 0u);
  EXPECT_EQ(run(draw_vtex_rings, RingsArgs{.segments = 0}).segs.size(), 0u);
  EXPECT_EQ(run(draw_vtex_rings, RingsArgs{.rings = 0}).segs.size(), 0u);
  EXPECT_EQ(run(draw_vtex_star, StarArgs{.points = 0}).segs.size(), 0u);
  EXPECT_EQ(run(draw_vtex_spiral, SpiralArgs{.segments = 0}).segs.size(), 0u);
  // 150 = 2 rings × 48 + 3 radials × 18, the layout that TessellatedHalftoneHyperbolicCases
  // indexes into (rings at 0 and 48, radials from 96).
  EXPECT_EQ(run(draw_vtex_hyperbolic, HyperbolicArgs{.rings = 2, .radials = 3}).segs.size(), 150u);
  // Zero or negative row spacing emits nothing, whereas a negative column spacing mirrors the rain
  // (see LetterRainColumn).
  EXPECT_EQ(run(draw_vtex_letter_rain, LetterRainArgs{.row_spacing = -0.6f}).segs.size(), 0u);
  EXPECT_EQ(run(draw_vtex_letter_rain, LetterRainArgs{.row_spacing = 0.0f}).segs.size(), 0u);
}

// Uses uint64 maximum counts, so for tessellated and letter rain the product columns × rows would
// overflow; the cap must still hold.
TEST(VectorPatterns, HugeCountsStopAtTheCap) {
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  // count() comes from the PatternSink base, since Recorder declares none; the cog case checks the
  // recorded vector as well.
  EXPECT_EQ(run(draw_vtex_star, StarArgs{.points = kHuge}).count(), kMaxPatternSegments);
  EXPECT_EQ(run(draw_vtex_tessellated, TessellatedArgs{.columns = kHuge, .rows = kHuge}).count(),
            kMaxPatternSegments);
  EXPECT_EQ(run(draw_vtex_letter_rain, LetterRainArgs{.columns = kHuge, .rows = kHuge}).count(),
            kMaxPatternSegments);
  Recorder r = run(draw_vtex_spiked_cog, SpikedCogArgs{.teeth = kHuge});
  EXPECT_EQ(r.segs.size(), kMaxPatternSegments);
}

// Endpoints must match within 1e-3, enough for coordinates computed through cos and sin.
void expect_seg(const Seg& s, float u0, float v0, float u1, float v1) {
  EXPECT_NEAR(s.u0, u0, 1e-3);
  EXPECT_NEAR(s.v0, v0, 1e-3);
  EXPECT_NEAR(s.u1, u1, 1e-3);
  EXPECT_NEAR(s.v1, v1, 1e-3);
}

// One tier gives 9 segments. The first three, in hue 0, are the verticals at u = ±2 and the bottom
// edge. Segments 3 to 5 are in hue 1.8, the first two of them forming a roof that peaks at (0,
// 0.58).
TEST(VectorPatterns, PagodaOneTier) {
  Recorder r = run(draw_vtex_pagoda, PagodaArgs{.tiers = 1});
  ASSERT_EQ(r.segs.size(), 9u);
  expect_seg(r.segs[0], -2, -0.5f, -2, 0.5f);
  expect_seg(r.segs[1], 2, -0.5f, 2, 0.5f);
  expect_seg(r.segs[2], -2, -0.5f, 2, -0.5f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.segs[k].colour, hue_colour(0));
  expect_seg(r.segs[3], -2.56f, 0.64f, 0, 0.58f);
  expect_seg(r.segs[4], 0, 0.58f, 2.56f, 0.64f);
  EXPECT_NEAR(r.segs[5].v0, 0.55f, 1e-4);
  for (int k = 3; k < 6; ++k) EXPECT_EQ(r.segs[k].colour, rgb(251, 41, 91));
  expect_seg(r.segs[6], -1.44f, 0.5f, 0, 1.9f);
  expect_seg(r.segs[7], 0, 1.9f, 1.44f, 0.5f);

  // At t = 1000 the base half-width shrinks from 2 to 1.8 and every hue shifts by 10 (0 to 10, 1.8
  // to 11.8).
  Recorder late = run(draw_vtex_pagoda, PagodaArgs{.tiers = 1, .t = 1000});
  EXPECT_NEAR(late.segs[0].u0, -1.8f, 1e-4);
  EXPECT_EQ(late.segs[0].colour, hue_colour(10));
  EXPECT_EQ(late.segs[3].colour, hue_colour(11.8f));
}

// Two points alternate outer radius 2 on the u axis with inner radius 1 on v: (2, 0), (0, 1), (-2,
// 0), ..., (0, -1), (2, 0).
TEST(VectorPatterns, StarAndSpiral) {
  Recorder r = run(draw_vtex_star, StarArgs{.points = 2});
  ASSERT_EQ(r.segs.size(), 4u);
  expect_seg(r.segs[0], 2, 0, 0, 1);
  expect_seg(r.segs[1], 0, 1, -2, 0);
  expect_seg(r.segs[3], 0, -1, 2, 0);
  // t = 100 rotates the whole star by 1 radian.
  Recorder turned = run(draw_vtex_star, StarArgs{.points = 2, .t = 100});
  expect_seg(turned.segs[0], 2 * std::cos(1.0f), 2 * std::sin(1.0f), -std::sin(1.0f),
             std::cos(1.0f));
  Recorder sp = run(draw_vtex_spiral, SpiralArgs{.segments = 1});
  ASSERT_EQ(sp.segs.size(), 1u);
  // A single spiral segment runs from the origin to (3, 0).
  expect_seg(sp.segs[0], 0, 0, 3, 0);
}

// With no petals the lotus still emits a 24-segment unit circle in hue 2.1's colour. The yantra's
// first square has half-side 4.2 and segment 4 starts a second square with half-side 3.54.
TEST(VectorPatterns, LotusAndYantraEnclosure) {
  Recorder lotus = run(draw_vtex_lotus, LotusArgs{.petals = 0});
  ASSERT_EQ(lotus.segs.size(), 24u);
  EXPECT_EQ(lotus.segs[0].colour, rgb(237, 17, 128));
  expect_seg(lotus.segs[0], 1, 0, std::cos(6.2831855f / 24), std::sin(6.2831855f / 24));
  Recorder y = run(draw_vtex_yantra, YantraArgs{.pairs = 0});
  expect_seg(y.segs[0], -4.2f, -4.2f, 4.2f, -4.2f);
  expect_seg(y.segs[4], -3.54f, -3.54f, 3.54f, -3.54f);
}

TEST(VectorPatterns, TessellatedHalftoneHyperbolicCases) {
  // A single cell gives 5 segments, and segment 4 is in a different hue from segment 2.
  Recorder t = run(draw_vtex_tessellated, TessellatedArgs{.columns = 1, .rows = 1});
  ASSERT_EQ(t.segs.size(), 5u);
  expect_seg(t.segs[0], -0.3699f, -0.2301f, 0.3699f, -0.3699f);
  expect_seg(t.segs[1], 0.3699f, -0.3699f, -0.3699f, 0.3699f);
  expect_seg(t.segs[3], 0.3699f, -0.3699f, 0.3699f, 0.2301f);
  EXPECT_EQ(t.segs[2].colour, hue_colour(0));
  EXPECT_EQ(t.segs[4].colour, hue_colour(1.047f));

  // A single halftone cell is an X made of two diagonals of half-size 0.1 at the origin.
  Recorder h = run(draw_vtex_halftone, HalftoneArgs{.columns = 1, .rows = 1});
  ASSERT_EQ(h.segs.size(), 2u);
  expect_seg(h.segs[0], -0.1f, -0.1f, 0.1f, 0.1f);
  expect_seg(h.segs[1], 0.1f, -0.1f, -0.1f, 0.1f);

  // Ring 0 starts at u = 3.688 and ring 1 at u = 4.802. The first radial's 18th segment ends at
  // (5, 0).
  Recorder w = run(draw_vtex_hyperbolic, HyperbolicArgs{.rings = 2, .radials = 3});
  EXPECT_NEAR(w.segs[0].u0, 3.688f, 1e-3);
  EXPECT_NEAR(w.segs[48].u0, 4.802f, 1e-3);
  const Seg& first_radial_start = w.segs[96];
  EXPECT_NEAR(first_radial_start.u1, 0.7771f, 1e-3);
  EXPECT_NEAR(first_radial_start.v1, 0.0186f, 1e-3);
  expect_seg(w.segs[96 + 17], w.segs[96 + 17].u0, w.segs[96 + 17].v0, 5, 0);
}

// With 4 segments each ring is a diamond with radius 1.5 × ring number; the second ring's hue is
// 0.52 higher.
TEST(VectorPatterns, RingsDiamonds) {
  Recorder r = run(draw_vtex_rings, RingsArgs{.rings = 2, .segments = 4});
  ASSERT_EQ(r.segs.size(), 8u);
  expect_seg(r.segs[0], 1.5f, 0, 0, 1.5f);
  expect_seg(r.segs[4], 3, 0, 0, 3);
  EXPECT_EQ(r.segs[0].colour, hue_colour(0));
  EXPECT_EQ(r.segs[4].colour, hue_colour(0.52f));
  // A twist of 1 turns the second ring by 1 radian.
  Recorder twisted = run(draw_vtex_rings, RingsArgs{.rings = 2, .segments = 4, .twist = 1});
  expect_seg(twisted.segs[4], 3 * std::cos(1.0f), 3 * std::sin(1.0f), -3 * std::sin(1.0f),
             3 * std::cos(1.0f));
  // At t = 100 the first ring turns 1.2 radians and every hue rises by 2.5.
  Recorder late = run(draw_vtex_rings, RingsArgs{.rings = 2, .segments = 4, .t = 100});
  expect_seg(late.segs[0], 1.5f * std::cos(1.2f), 1.5f * std::sin(1.2f), -1.5f * std::sin(1.2f),
             1.5f * std::cos(1.2f));
  EXPECT_EQ(late.segs[0].colour, hue_colour(2.5f));
  EXPECT_EQ(late.segs[4].colour, hue_colour(3.02f));
}

// One column of three rows draws glyphs 0, 5 and 2, with 5, 6 and 5 segments. A negative column
// spacing mirrors every u while leaving v unchanged.
TEST(VectorPatterns, LetterRainColumn) {
  Recorder r = run(draw_vtex_letter_rain, LetterRainArgs{.columns = 1, .rows = 3});
  ASSERT_EQ(r.segs.size(), 5u + 6u + 5u);  // glyphs 0, 5 and 2
  EXPECT_EQ(r.segs[0].colour, hue_colour(1.8f));
  expect_seg(r.segs[0], -0.0889f, 0.9274f, 0.0889f, 0.9274f);
  EXPECT_NEAR(r.segs[5].v0, 0.3f + 0.38f * 0.6f * 0.3f, 1e-4);  // glyph 5 at v = 0.3
  EXPECT_NEAR(r.segs[11].v0, -0.3f, 1e-4);                      // glyph 2 at v = -0.3
  Recorder mirrored =
      run(draw_vtex_letter_rain, LetterRainArgs{.columns = 1, .rows = 3, .column_spacing = -0.65f});
  ASSERT_EQ(mirrored.segs.size(), r.segs.size());
  for (std::size_t k = 0; k < r.segs.size(); ++k) {
    EXPECT_NEAR(mirrored.segs[k].u0, -r.segs[k].u0, 1e-5);
    EXPECT_NEAR(mirrored.segs[k].v1, r.segs[k].v1, 1e-5);
  }
}

}  // namespace
}  // namespace kest::gfx
