// The `vtex_` line patterns: figures and grids of straight segments laid out
// in a plane (origin + u axis_u + v axis_v) and pushed as pattern segments
// (near clip, projection, a small pull toward the viewer). Everything animated
// is a function of the caller's time t and hue; arithmetic is 32-bit.
#pragma once

#include <cstdint>

#include "gfx/draw_list.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

// Red, green and blue = trunc(128 + 127 sin(h + 0 / 2.094 / 4.189)); NaN -> 0.
Rgb hue_colour(float h);

// Counts from scripts: truncated, negative and NaN 0, saturating.
std::uint64_t pattern_count(double v);

// One call never emits more segments than this; later ones are dropped.
inline constexpr std::uint64_t kMaxPatternSegments = 1000000;

struct PatternFrame {
  Vec3 origin{0, 0, 0};
  Vec3 axis_u{1, 0, 0};
  Vec3 axis_v{0, 0, 1};
};

// Where a pattern's segments go, in plane coordinates. Counts the segments
// and drops those past kMaxPatternSegments; `full()` lets loops stop early.
class PatternSink {
 public:
  virtual ~PatternSink() = default;
  void segment(Rgb colour, float u0, float v0, float u1, float v1) {
    if (count_ >= kMaxPatternSegments) return;
    ++count_;
    emit(colour, u0, v0, u1, v1);
  }
  bool full() const { return count_ >= kMaxPatternSegments; }
  std::uint64_t count() const { return count_; }

 protected:
  virtual void emit(Rgb colour, float u0, float v0, float u1, float v1) = 0;

 private:
  std::uint64_t count_ = 0;
};

// Maps plane points through the frame and pushes pattern segments.
class DrawListSink final : public PatternSink {
 public:
  DrawListSink(DrawList& list, const Camera& camera, const PatternFrame& frame)
      : list_(list), camera_(camera), frame_(frame) {}

 protected:
  void emit(Rgb colour, float u0, float v0, float u1, float v1) override;

 private:
  DrawList& list_;
  const Camera& camera_;
  PatternFrame frame_;
};

struct PagodaArgs {
  std::uint64_t tiers = 5;
  float half_width = 2, tier_height = 1, narrowing = 0.72f, overhang = 0.28f, t = 0, hue = 0;
};
struct ToriiArgs {
  float width = 4, height = 5, t = 0, hue = 0;
};
struct SpikedCogArgs {
  std::uint64_t teeth = 12;
  float radius = 1, tip_radius = 1.3f, hub_radius = 0.2f;
  std::uint64_t spokes = 6;
  float t = 0, hue = 0;
};
struct YantraArgs {
  std::uint64_t pairs = 4;
  float size = 3, t = 0, hue = 0;
};
struct ChakraArgs {
  float radius = 2;
  std::uint64_t spokes = 8;
  float t = 0, hue = 0;
};
struct LotusArgs {
  float inner_radius = 1, tip_radius = 2;
  std::uint64_t petals = 12;
  float t = 0, hue = 0;
};
struct FlowerArgs {
  float radius = 1;
  std::uint64_t segments = 24;
  float t = 0, hue = 0;
};
struct SpiralArgs {
  float turns = 3, radius = 3;
  std::uint64_t segments = 120;
  float t = 0, hue = 0;
};
struct StarArgs {
  std::uint64_t points = 6;
  float outer_radius = 2, inner_radius = 1, spin = 0.01f, t = 0, hue = 0;
};
struct TessellatedArgs {
  std::uint64_t columns = 14, rows = 10;
  float cell = 0.6f, amplitude = 0.25f, frequency = 4, t = 0, hue = 0;
};
struct HalftoneArgs {
  std::uint64_t columns = 16, rows = 12;
  float cell_width = 0.5f, cell_height = 0.5f, mark = 0.4f, t = 0, hue = 0;
};
struct HyperbolicArgs {
  float radius = 5;
  std::uint64_t rings = 12, radials = 18;
  float t = 0, hue = 0;
};
struct LetterRainArgs {
  std::uint64_t columns = 16, rows = 14;
  float column_spacing = 0.65f, row_spacing = 0.6f, speed = 0.025f, t = 0, hue = 0;
};
struct RingsArgs {
  std::uint64_t rings = 6, segments = 6;
  float radius = 3, twist = 0, t = 0, hue = 0;
};

void draw_vtex_pagoda(PatternSink& sink, const PagodaArgs& a);
void draw_vtex_torii(PatternSink& sink, const ToriiArgs& a);
void draw_vtex_spiked_cog(PatternSink& sink, const SpikedCogArgs& a);
void draw_vtex_yantra(PatternSink& sink, const YantraArgs& a);
void draw_vtex_chakra(PatternSink& sink, const ChakraArgs& a);
void draw_vtex_lotus(PatternSink& sink, const LotusArgs& a);
void draw_vtex_flower(PatternSink& sink, const FlowerArgs& a);
void draw_vtex_spiral(PatternSink& sink, const SpiralArgs& a);
void draw_vtex_star(PatternSink& sink, const StarArgs& a);
void draw_vtex_tessellated(PatternSink& sink, const TessellatedArgs& a);
void draw_vtex_halftone(PatternSink& sink, const HalftoneArgs& a);
void draw_vtex_hyperbolic(PatternSink& sink, const HyperbolicArgs& a);
void draw_vtex_letter_rain(PatternSink& sink, const LetterRainArgs& a);
void draw_vtex_rings(PatternSink& sink, const RingsArgs& a);

}  // namespace kest::gfx
