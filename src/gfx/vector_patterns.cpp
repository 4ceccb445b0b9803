/*
 * Draws the `vtex_` line patterns into a PatternSink, in plane coordinates. Each draw function
 * derives its colours, rotation and drift from t and hue. It builds points with `polar`, `polygon`
 * and `pattern_triangle` and passes straight segments to the sink. Loops over caller-given counts
 * also test `full()`, so an oversized count stops once the sink's segment cap is reached.
 * `DrawListSink` maps each (u, v) through its frame into world space and pushes a 3-D segment.
 * `mul_sat` keeps derived counts from wrapping.
 */
#include "gfx/vector_patterns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "gfx/lines_3d.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

// One full turn, 2π, in radians.
constexpr float kTurn = 6.2831855f;

struct P2 {
  float u, v;
};

P2 polar(float r, float a) { return {r * std::cos(a), r * std::sin(a)}; }

// Counts become floats for angle and spacing arithmetic; very large counts lose precision.
float fl(std::uint64_t k) { return static_cast<float>(k); }

// Saturates instead of wrapping: for example, 3 times 2^63 gives the largest uint64_t rather than
// a small wrapped value.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return a * b;
}

void seg(PatternSink& s, Rgb c, P2 a, P2 b) { s.segment(c, a.u, a.v, b.u, b.v); }

// n segments round the circle of radius r about (cu, cv), turned by rot.
void polygon(PatternSink& s, Rgb c, std::uint64_t n, float cu, float cv, float r, float rot) {
  // Vertex k sits at angle k/n of a turn plus rot, and vertex n lands back on vertex 0, closing
  // the loop. When n is 0 the loop does not run, so the division by n is never evaluated.
  for (std::uint64_t k = 0; k < n && !s.full(); ++k) {
    P2 a = polar(r, fl(k) * kTurn / fl(n) + rot), b = polar(r, fl(k + 1) * kTurn / fl(n) + rot);
    seg(s, c, {cu + a.u, cv + a.v}, {cu + b.u, cv + b.v});
  }
}

// The ring shared by the flower's seven circles.
void pattern_ring(PatternSink& s, std::uint64_t count, float cu, float cv, float radius, float t,
                  float hue) {
  polygon(s, hue_colour(0.022f * t + hue), count, cu, cv, radius, 0.009f * t);
}

// The vertices are a third of a turn apart; a[3] is a[0] plus a full turn, so the third edge
// closes the triangle.
void pattern_triangle(PatternSink& s, Rgb c, float rotation, float radius) {
  const float a[4] = {rotation, rotation + 2.0943952f, rotation + 4.1887903f,
                      rotation + 6.2831855f};
  for (int k = 0; k < 3; ++k) seg(s, c, polar(radius, a[k]), polar(radius, a[k + 1]));
}

std::uint32_t channel(float v) { return to_u32(v); }

// Strokes (sx0, sy0, sx1, sy1) of the eight rain glyphs, in glyph units.
struct Stroke {
  float x0, y0, x1, y1;
};
struct Glyph {
  std::array<Stroke, 6> strokes;
  int count;
};
// clang-format off
constexpr Glyph kRainGlyphs[8] = {
    {{{{-0.38f, 0.12f, 0.38f, 0.12f}, {0.38f, 0.12f, 0.38f, -0.3f}, {-0.08f, -0.3f, 0.38f, -0.3f},
       {-0.38f, 0.12f, -0.38f, 0.44f}, {-0.38f, 0.44f, 0.06f, 0.44f}}}, 5},
    {{{{-0.3f, 0.3f, 0.18f, 0.3f}, {0.18f, 0.3f, 0.38f, 0.0f}, {0.38f, 0.0f, 0.18f, -0.3f},
       {0.18f, -0.3f, -0.3f, -0.3f}, {-0.3f, -0.3f, -0.3f, 0.3f}, {-0.38f, 0.44f, 0.02f, 0.44f}}}, 6},
    {{{{-0.32f, 0.0f, 0.0f, 0.32f}, {0.0f, 0.32f, 0.32f, 0.0f}, {0.32f, 0.0f, 0.0f, -0.32f},
       {0.0f, -0.32f, -0.32f, 0.0f}, {0.0f, -0.32f, 0.0f, -0.44f}}}, 5},
    {{{{-0.1f, 0.44f, 0.34f, 0.22f}, {0.34f, 0.22f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.34f, -0.22f},
       {-0.34f, -0.22f, 0.1f, -0.44f}}}, 4},
    {{{{0.34f, 0.32f, -0.18f, 0.32f}, {-0.18f, 0.32f, -0.36f, 0.0f}, {-0.36f, 0.0f, -0.18f, -0.3f},
       {-0.18f, -0.3f, 0.18f, -0.3f}, {0.18f, -0.3f, 0.18f, -0.44f}}}, 5},
    {{{{-0.32f, 0.3f, 0.32f, 0.3f}, {0.32f, 0.3f, 0.32f, 0.0f}, {-0.32f, 0.0f, 0.32f, 0.0f},
       {-0.32f, 0.3f, -0.32f, 0.0f}, {0.0f, 0.0f, 0.0f, -0.44f}, {0.0f, -0.44f, 0.28f, -0.44f}}}, 6},
    {{{{-0.26f, 0.32f, 0.26f, 0.32f}, {0.26f, 0.32f, 0.26f, 0.02f}, {0.26f, 0.02f, -0.26f, 0.02f},
       {-0.26f, 0.02f, -0.26f, 0.32f}, {0.0f, 0.02f, 0.0f, -0.44f}}}, 5},
    {{{{-0.36f, 0.32f, 0.36f, 0.32f}, {0.36f, 0.32f, 0.44f, 0.0f}, {0.44f, 0.0f, 0.36f, -0.3f},
       {0.36f, -0.3f, 0.0f, -0.44f}}}, 4},
};
// clang-format on

}  // namespace

// The three channels are sines a third of a turn apart, so they cycle through the hues as h grows.
// For example, h = 0 gives about (128, 238, 18).
Rgb hue_colour(float h) {
  return pack_rgb(channel(128.0f + 127.0f * std::sin(h)),
                  channel(128.0f + 127.0f * std::sin(h + 2.094f)),
                  channel(128.0f + 127.0f * std::sin(h + 4.189f)));
}

std::uint64_t pattern_count(double v) {
  // This single test rejects zero, negatives and NaN, since every comparison with NaN is false.
  if (!(v > 0)) return 0;
  // 2^64 is exact as a double; anything at or above it would overflow the cast.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

void DrawListSink::emit(Rgb colour, float u0, float v0, float u1, float v1) {
  // A plane point (u, v) maps to origin + u axis_u + v axis_v.
  auto at = [&](float u, float v) { return frame_.origin + frame_.axis_u * u + frame_.axis_v * v; };
  push_segment_3d(list_, camera_, colour, at(u0, v0), at(u1, v1));
}

void draw_vtex_pagoda(PatternSink& s, const PagodaArgs& a) {
  float h0 = 0.01f * a.t + a.hue, d = 0.0002f * a.t, sh = a.tier_height;
  // The stack starts half its total height below the origin, so it is centred. For example, 5
  // tiers of height 1 run from -2.5 to 2.5, and the apex is at 3.9.
  float y = -fl(a.tiers) * sh / 2.0f, w = a.half_width;
  for (std::uint64_t i = 0; i < a.tiers && !s.full(); ++i) {
    float y1 = y + sh;
    Rgb c1 = hue_colour(h0 + 0.62f * fl(i)), c2 = hue_colour(h0 + 0.62f * fl(i) + 1.8f);
    // The roof eaves reach past the walls by the overhang fraction, and each tier's width then
    // shrinks by `narrowing`.
    float W = w * (1.0f + a.overhang);
    seg(s, c1, {d - w, y}, {d - w, y1});
    seg(s, c1, {d + w, y}, {d + w, y1});
    seg(s, c1, {d - w, y}, {d + w, y});
    seg(s, c2, {d - W, y1 + 0.14f * sh}, {d, y1 + 0.08f * sh});
    seg(s, c2, {d, y1 + 0.08f * sh}, {d + W, y1 + 0.14f * sh});
    seg(s, c2, {d - W, y1 + 0.05f * sh}, {d + W, y1 + 0.05f * sh});
    y = y1;
    w *= a.narrowing;
  }
  Rgb c = hue_colour(h0 + 4.5f);
  P2 apex{d, y + 1.4f * sh};
  seg(s, c, {d - w, y}, apex);
  seg(s, c, apex, {d + w, y});
  seg(s, c, {d - w, y}, {d + w, y});
}

void draw_vtex_torii(PatternSink& s, const ToriiArgs& g) {
  float h0 = 0.012f * g.t + g.hue, d = 0.0003f * g.t;
  float a = g.width / 2.0f, b = g.height / 2.0f;
  Rgb c0 = hue_colour(h0), c1 = hue_colour(h0 + 1.2f);
  seg(s, c0, {d - a, -b}, {d - a, b});
  seg(s, c0, {d + a, -b}, {d + a, b});
  seg(s, c1, {d - a, 0.55f * b}, {d + a, 0.55f * b});
  float x = 1.28f * g.width;
  // e runs from -0.5 to 0.5 across the top beam, and 1 - 4e² is 0 at the ends and 1 at the middle,
  // so the beam bows upward. With width 4 and height 5 it spans u -2.56..2.56 and rises from 2.8
  // at the ends to 3.0 in the middle.
  auto q = [&](float f) {
    float e = f - 0.5f;
    return P2{d + x * e, b + 0.06f * g.height + 0.04f * g.height * (1.0f - 4.0f * e * e)};
  };
  for (int i = 1; i <= 20; ++i) {
    float f0 = static_cast<float>(i - 1) / 20.0f, f1 = static_cast<float>(i) / 20.0f;
    seg(s, hue_colour(h0 + 2.4f + 0.8f * f1), q(f0), q(f1));
  }
  // The lower lintel sits just above the post tops and reaches 0.14 width past each post.
  float lv = b + 0.01f * g.height;
  seg(s, hue_colour(h0 + 2.4f), {d - a - 0.14f * g.width, lv}, {d + a + 0.14f * g.width, lv});
  seg(s, c1, {d - a, lv}, {d + a, lv});
}

void draw_vtex_spiked_cog(PatternSink& s, const SpikedCogArgs& g) {
  float h0 = 0.018f * g.t + g.hue, rot = 0.007f * g.t;
  // teeth = 0 skips the division by the tooth count.
  if (g.teeth > 0) {
    // Each tooth's base spans 0.76 of its angular step, leaving a gap between teeth.
    float step = kTurn / fl(g.teeth), half = 0.38f * step;
    for (std::uint64_t i = 0; i < g.teeth && !s.full(); ++i) {
      float a = fl(i) * step + rot;
      P2 A = polar(g.radius, a - half), B = polar(g.tip_radius, a), C = polar(g.radius, a + half);
      seg(s, hue_colour(h0 + 1.05f), A, B);
      seg(s, hue_colour(h0 + 1.05f), B, C);
      seg(s, hue_colour(h0), C, A);
    }
  }
  // The inner rim gets at least 24 segments, or three per tooth; mul_sat stops a huge tooth count
  // from wrapping to a small one.
  std::uint64_t m = std::max<std::uint64_t>(24, mul_sat(3, g.teeth));
  polygon(s, hue_colour(h0), m, 0, 0, 0.72f * g.radius, rot);
  polygon(s, hue_colour(h0 + 2.1f), 16, 0, 0, g.hub_radius, rot);
  for (std::uint64_t j = 0; j < g.spokes && !s.full(); ++j) {
    float a = fl(j) * kTurn / fl(g.spokes) + rot;
    seg(s, hue_colour(h0 + fl(j) * kTurn / fl(g.spokes)), polar(g.hub_radius, a),
        polar(0.7f * g.radius, a));
  }
}

void draw_vtex_yantra(PatternSink& s, const YantraArgs& g) {
  float h0 = 0.015f * g.t + g.hue, rot = 1.5707964f + 0.003f * g.t;
  for (std::uint64_t i = 0; i < g.pairs && !s.full(); ++i) {
    // Each pair is 0.2 size smaller than the last. The second triangle is turned 60° and scaled by
    // 0.92, so it points the other way.
    float ri = (1.0f - 0.2f * fl(i)) * g.size, hi = h0 + 0.65f * fl(i);
    pattern_triangle(s, hue_colour(hi), rot, ri);
    pattern_triangle(s, hue_colour(hi + 3.1415927f), rot + 1.0471976f, 0.92f * ri);
  }
  Rgb c = hue_colour(h0 + 5.5f);
  // q and p are the half-sides of the outer and inner squares; the lines at ±k join them as
  // openings on each side.
  float q = 1.4f * g.size, p = 1.18f * g.size, k = 0.28f * g.size;
  for (float r : {q, p}) {
    seg(s, c, {-r, -r}, {r, -r});
    seg(s, c, {r, -r}, {r, r});
    seg(s, c, {r, r}, {-r, r});
    seg(s, c, {-r, r}, {-r, -r});
  }
  seg(s, c, {-k, -p}, {-k, -q});
  seg(s, c, {k, -p}, {k, -q});
  seg(s, c, {-k, p}, {-k, q});
  seg(s, c, {k, p}, {k, q});
  seg(s, c, {-q, -k}, {-p, -k});
  seg(s, c, {-q, k}, {-p, k});
  seg(s, c, {p, -k}, {q, -k});
  seg(s, c, {p, k}, {q, k});
}

void draw_vtex_chakra(PatternSink& s, const ChakraArgs& g) {
  float h0 = 0.018f * g.t + g.hue, rot = 0.009f * g.t, r = g.radius;
  polygon(s, hue_colour(h0), 36, 0, 0, r, rot);
  polygon(s, hue_colour(h0 + 1.8f), 12, 0, 0, 0.18f * r, rot);
  for (std::uint64_t i = 0; i < g.spokes && !s.full(); ++i) {
    float a = fl(i) * kTurn / fl(g.spokes) + rot;
    seg(s, hue_colour(h0 + 0.72f * fl(i)), polar(0.18f * r, a), polar(r, a));
    // The ticks sit halfway between spokes and run from 0.87 r to the rim.
    float b = (fl(i) + 0.5f) * kTurn / fl(g.spokes) + rot;
    seg(s, hue_colour(h0), polar(0.87f * r, b), polar(r, b));
  }
}

void draw_vtex_lotus(PatternSink& s, const LotusArgs& g) {
  float h0 = 0.02f * g.t + g.hue, rot = 0.006f * g.t;
  if (g.petals > 0) {
    // Each petal's base spans 0.55 of its angular step, leaving gaps. For example, 12 petals have
    // a 30° step and a half-angle of 8.25°.
    float half = (kTurn / (2.0f * fl(g.petals))) * 0.55f;
    for (std::uint64_t i = 0; i < g.petals && !s.full(); ++i) {
      float a = fl(i) * kTurn / fl(g.petals) + rot;
      P2 A = polar(g.inner_radius, a - half), B = polar(g.inner_radius, a + half);
      P2 T = polar(g.tip_radius, a);
      Rgb c = hue_colour(h0 + fl(i) * kTurn / fl(g.petals));
      seg(s, c, A, T);
      seg(s, c, T, B);
      seg(s, c, B, A);
    }
  }
  polygon(s, hue_colour(h0 + 2.1f), 24, 0, 0, g.inner_radius, rot);
}

void draw_vtex_flower(PatternSink& s, const FlowerArgs& g) {
  // The centre circle plus six around it, 60° apart at distance r (k = r sin 60°), so every outer
  // circle passes through the centre. The third value of each entry is its hue offset.
  float r = g.radius, k = 0.8660254f * r;
  const std::array<std::array<float, 3>, 7> rings = {{{0, 0, 0},
                                                      {r, 0, 0},
                                                      {0.5f * r, k, 0.45f},
                                                      {-0.5f * r, k, 0.9f},
                                                      {-r, 0, 1.35f},
                                                      {-0.5f * r, -k, 1.8f},
                                                      {0.5f * r, -k, 2.25f}}};
  for (const auto& ring : rings)
    pattern_ring(s, g.segments, ring[0], ring[1], r, g.t, g.hue + ring[2]);
}

void draw_vtex_spiral(PatternSink& s, const SpiralArgs& g) {
  float h0 = 0.02f * g.t + g.hue, rot = 0.008f * g.t;
  // The radius grows linearly with f from 0 to radius while the angle makes `turns` full turns,
  // giving an evenly spaced spiral.
  auto q = [&](float f) { return polar(f * g.radius, g.turns * f * kTurn + rot); };
  float n = fl(g.segments);
  for (std::uint64_t i = 1; i <= g.segments && !s.full(); ++i) {
    // The hue moves 5 radians from the centre to the end of the spiral.
    seg(s, hue_colour(5.0f * fl(i) / n + h0), q(fl(i - 1) / n), q(fl(i) / n));
  }
}

void draw_vtex_star(PatternSink& s, const StarArgs& g) {
  Rgb c = hue_colour(0.025f * g.t + g.hue);
  float rot = g.spin * g.t;
  std::uint64_t m = mul_sat(2, g.points);
  auto vertex = [&](std::uint64_t k) {
    // Even vertices lie on the outer radius and odd ones on the inner; vertex m lands on vertex 0
    // and closes the star. With 0 points m is 0 and nothing is drawn.
    return polar(k % 2 == 0 ? g.outer_radius : g.inner_radius, fl(k) * kTurn / fl(m) + rot);
  };
  for (std::uint64_t k = 1; k <= m && !s.full(); ++k) seg(s, c, vertex(k - 1), vertex(k));
}

void draw_vtex_tessellated(PatternSink& s, const TessellatedArgs& g) {
  if (g.columns == 0 || g.rows == 0) return;
  float b = 0.016f * g.t;
  // Grid points form a (rows+1) by (columns+1) lattice centred on the origin, each pushed along
  // (1, -1) by a travelling wave scaled by the cell size.
  auto point = [&](std::uint64_t r, std::uint64_t c) {
    float u = g.cell * fl(c) - fl(g.columns) * g.cell / 2.0f;
    float v = g.cell * fl(r) - fl(g.rows) * g.cell / 2.0f;
    float o = std::cos((v / 2.0f + 0.7f * b) * g.frequency) *
              std::sin((u / 2.0f + b) * g.frequency) * g.amplitude * g.cell;
    return P2{u + o, v - o};
  };
  for (std::uint64_t r = 0; r < g.rows && !s.full(); ++r) {
    for (std::uint64_t c = 0; c < g.columns && !s.full(); ++c) {
      float h = 0.28f * fl(c) + 0.37f * fl(r) + g.hue + b;
      Rgb c1 = hue_colour(h), c2 = hue_colour(h + 1.047f);
      P2 p00 = point(r, c), p01 = point(r, c + 1), p10 = point(r + 1, c), p11 = point(r + 1, c + 1);
      // Each cell draws two triangles as five edges; the shared diagonal p01–p10 is drawn once.
      seg(s, c1, p00, p01);
      seg(s, c1, p01, p10);
      seg(s, c1, p10, p00);
      seg(s, c2, p01, p11);
      seg(s, c2, p11, p10);
    }
  }
}

void draw_vtex_halftone(PatternSink& s, const HalftoneArgs& g) {
  if (g.columns == 0 || g.rows == 0) return;
  float hw = g.mark * g.cell_width / 2.0f, hh = g.mark * g.cell_height / 2.0f;
  for (std::uint64_t r = 0; r < g.rows && !s.full(); ++r) {
    for (std::uint64_t c = 0; c < g.columns && !s.full(); ++c) {
      // Each X is centred in its cell and spans `mark` of the cell. For example, with 16 columns
      // of width 0.5, the first centre is at u = -3.75.
      float u = (fl(c) + 0.5f) * g.cell_width - fl(g.columns) * g.cell_width / 2.0f;
      float v = (fl(r) + 0.5f) * g.cell_height - fl(g.rows) * g.cell_height / 2.0f;
      Rgb col = hue_colour(0.31f * fl(c) + 0.19f * fl(r) + 0.022f * g.t + g.hue);
      seg(s, col, {u - hw, v - hh}, {u + hw, v + hh});
      seg(s, col, {u + hw, v - hh}, {u - hw, v + hh});
    }
  }
}

void draw_vtex_hyperbolic(PatternSink& s, const HyperbolicArgs& g) {
  float h0 = 0.014f * g.t + g.hue, rot = 0.004f * g.t;
  float norm = std::tanh(2.8f);
  // tanh crowds the circles toward the rim, as in a disc model of hyperbolic space; dividing by
  // tanh(2.8) makes rho(1) equal the radius.
  auto rho = [&](float f) { return g.radius * std::tanh(2.8f * f) / norm; };
  for (std::uint64_t j = 1; j <= g.rings && !s.full(); ++j) {
    // Dividing by rings + 1 keeps every circle inside the rim.
    float radius = rho(fl(j) / fl(g.rings + 1));
    polygon(s, hue_colour(0.35f * fl(j) + h0), 48, 0, 0, radius, rot);
  }
  for (std::uint64_t k = 0; k < g.radials && !s.full(); ++k) {
    float a = fl(k) * kTurn / fl(g.radials);
    Rgb c = hue_colour(a + h0 + 1.8f);
    // Each radial wobbles by up to 0.07 rad along its length and is drawn as 18 pieces.
    auto q = [&](float f) { return polar(rho(f), a + rot / 2.0f + 0.07f * std::sin(kTurn * f)); };
    for (int i = 0; i < 18; ++i) {
      seg(s, c, q(static_cast<float>(i) / 18.0f), q(static_cast<float>(i + 1) / 18.0f));
    }
  }
}

void draw_vtex_letter_rain(PatternSink& s, const LetterRainArgs& g) {
  if (g.columns == 0 || g.rows == 0) return;
  float H = fl(g.rows) * g.row_spacing;
  // A zero or non-finite column height leaves the remainder undefined: nothing is drawn.
  if (!(std::isfinite(H) && H != 0.0f)) return;
  // A negative row spacing puts every cell below its column: all are skipped.
  if (g.row_spacing < 0.0f) return;
  // fmod keeps the sign of z, so negative remainders are shifted up by |H| into [0, H).
  auto wrap = [&](float z) {
    float r = std::fmod(z, H);
    return r < 0.0f ? r + std::fabs(H) : r;
  };
  float cs = g.column_spacing, rs = g.row_spacing;
  for (std::uint64_t i = 0; i < g.columns && !s.full(); ++i) {
    float fi = fl(i);
    // Column centres are spread evenly about the origin. For example, with 16 columns at 0.65,
    // column 0 sits at u = -4.875.
    float uc = cs * fi - fl(g.columns) * cs / 2.0f + cs / 2.0f;
    // Odd columns are shifted half a row so the rows do not line up across columns.
    float e = i % 2 == 1 ? rs / 2.0f : 0.0f;
    float p =
        wrap((2.73f * fi) * 11.3f + (0.45f * std::sin(1.618f * fi) + 1.0f) * g.speed * g.t + e);
    float hc = 0.33f * fi + 0.018f * g.t + g.hue;
    // The seed steps each time 2.73 i + 0.028 t passes an integer, so each column changes its
    // glyphs at its own moments. For example, i = 0 and t = 100 give seed 2, and row 1 then uses
    // glyph (2 + 5) % 8 = 7.
    std::uint64_t seed = pattern_count(std::trunc(2.73f * fi + 0.028f * g.t)) + 7 * i;
    for (std::uint64_t j = 0; j < g.rows && !s.full(); ++j) {
      // L is each row's distance down from the top of the column, so v runs from H/2 at the top
      // downward.
      float L = wrap(fl(j) * rs + p);
      float v = H / 2.0f - L;
      if (v < -(H / 2.0f) - rs) continue;
      // Glyphs fade toward the bottom of their column; those below 7% brightness are skipped.
      float fade = 1.0f - L / H;
      if (fade < 0.07f) continue;
      float bright = std::min(1.0f, fade);
      float hh = 1.8f * fade + hc;
      // Each channel is a hue sine scaled by the fade and capped at 255.
      auto ch = [&](float phase) {
        return std::min<std::uint32_t>(255,
                                       to_u32((128.0f + 127.0f * std::sin(hh + phase)) * bright));
      };
      Rgb c = pack_rgb(ch(0.0f), ch(2.094f), ch(4.189f));
      const Glyph& glyph = kRainGlyphs[(seed + 5 * j) % 8];
      for (int k = 0; k < glyph.count; ++k) {
        const Stroke& st = glyph.strokes[static_cast<std::size_t>(k)];
        // Glyph units are scaled by 0.36 of the column spacing and 0.38 of the row spacing, so
        // neighbouring glyphs stay apart.
        s.segment(c, uc + 0.36f * cs * st.x0, v + 0.38f * rs * st.y0, uc + 0.36f * cs * st.x1,
                  v + 0.38f * rs * st.y1);
      }
    }
  }
}

void draw_vtex_rings(PatternSink& s, const RingsArgs& g) {
  if (g.rings == 0) return;
  for (std::uint64_t p = 0; p < g.rings && !s.full(); ++p) {
    // Radii step evenly out to `radius`, and each ring is turned by one more `twist` than the one
    // inside it.
    float r = fl(p + 1) * (g.radius / fl(g.rings));
    float turn = fl(p) * g.twist + 0.012f * g.t;
    polygon(s, hue_colour(0.52f * fl(p) + 0.025f * g.t + g.hue), g.segments, 0, 0, r, turn);
  }
}

}  // namespace kest::gfx
