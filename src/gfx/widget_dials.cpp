// Dials and scopes built as widget shapes.
#include "gfx/widget_dials.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/widget_bars.hpp"

namespace kest::gfx {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

void fill(WidgetGeometry& g, Rgb c, Contour pts) { g.fills.push_back({c, std::move(pts)}); }
void stroke(WidgetGeometry& g, Rgb c, Contour pts) { g.strokes.push_back({c, std::move(pts)}); }
// Same as the bars' ratio: max floored at 1e-6, NaN mapped to 0, result clamped to 0..1.
float fraction(float value, float max) {
  const float f = value / std::max(max, 1e-6f);
  return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}
Point2 polar(float cx, float cy, float r, float deg) {
  return {cx + r * std::cos(deg * kDeg), cy + r * std::sin(deg * kDeg)};
}
// Draws two legs of length B from each corner of the box, running along its edges.
void brackets(WidgetGeometry& g, Rgb c, float L, float T, float W, float H, float B) {
  stroke(g, c, {{L, T}, {L + B, T}});
  stroke(g, c, {{L, T}, {L, T + B}});
  stroke(g, c, {{L + W, T}, {L + W - B, T}});
  stroke(g, c, {{L + W, T}, {L + W, T + B}});
  stroke(g, c, {{L, T + H}, {L + B, T + H}});
  stroke(g, c, {{L, T + H}, {L, T + H - B}});
  stroke(g, c, {{L + W, T + H}, {L + W - B, T + H}});
  stroke(g, c, {{L + W, T + H}, {L + W, T + H - B}});
}

}  // namespace

WidgetGeometry build_gauge_widget(float cx, float cy, float r, float value, float max, Rgb needle,
                                  Rgb arc, Rgb track) {
  WidgetGeometry g;
  const float c = fraction(value, max);
  // The sweep runs from 135 to 405 degrees; c = 0.5 puts the arc end and needle at 270.
  stroke(g, track, widget_arc(cx, cy, r, 135, 405, 60));
  stroke(g, arc, widget_arc(cx, cy, r, 135, 135 + 270 * c, 60));
  // Eleven ticks every 27 degrees cover the whole sweep, each 7 units long inward from the rim.
  for (int i = 0; i <= 10; ++i) {
    const float a = 135.0f + 27.0f * static_cast<float>(i);
    stroke(g, track, {polar(cx, cy, r, a), polar(cx, cy, r - 7, a)});
  }
  stroke(g, needle, {{cx, cy}, polar(cx, cy, r - 4, 135 + 270 * c)});
  fill(g, needle, widget_arc(cx, cy, 3, 0, 360, 8));
  return g;
}

WidgetGeometry build_ring_gauge(float cx, float cy, float r, float value, float max, Rgb colour,
                                Rgb track) {
  WidgetGeometry g;
  // Radians here: the ring leaves a 0.8-radian gap centred on pi/2.
  const float start = kPi / 2 + 0.4f, span = 2 * kPi - 0.8f;
  const float c = fraction(value, max);
  const float sweeps[2] = {span, span * c};
  const Rgb colours[2] = {track, colour};
  // The track draws first and the value arc over it, 65 points each.
  for (int j = 0; j < 2; ++j) {
    const float sweep = sweeps[j];
    Contour pts;
    for (int k = 0; k <= 64; ++k) {
      const float a = start + sweep * static_cast<float>(k) / 64.0f;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    stroke(g, colours[j], std::move(pts));
  }
  return g;
}

WidgetGeometry build_gauge3d_widget(float cx, float cy, float r, float value, float max, float spin,
                                    Rgb colour, Rgb track) {
  WidgetGeometry g;
  // Maps a unit-circle point (u, v) to the screen; the scale s shrinks as v grows.
  auto project = [&](float u, float v) {
    const float s = 3.0f / (3.0f + 0.62161f * v);
    return Point2{cx + u * r * s, cy - 0.7833269f * v * r * s};
  };
  // Truncates: fraction 0.5 lights 24 of the 48 segments.
  const int lit = static_cast<int>(fraction(value, max) * 48.0f);
  Point2 prev = project(std::cos(-spin), std::sin(-spin));
  for (int k = 1; k <= 48; ++k) {
    // spin turns the ring by being subtracted from every angle.
    const float a = 360.0f * static_cast<float>(k) / 48.0f * kDeg - spin;
    const Point2 p = project(std::cos(a), std::sin(a));
    stroke(g, k <= lit ? colour : track, {prev, p});
    prev = p;
  }
  // Eight spokes every 45 degrees, from 0.7 of the radius to the rim, in track dimmed to 70%.
  for (int i = 0; i < 8; ++i) {
    const float a = 45.0f * static_cast<float>(i) * kDeg - spin;
    stroke(g, widget_scale(track, 0.7f),
           {project(0.7f * std::cos(a), 0.7f * std::sin(a)), project(std::cos(a), std::sin(a))});
  }
  return g;
}

WidgetGeometry build_radar_widget(float cx, float cy, float r, float sweep, Rgb blip,
                                  Rgb sweep_colour, Rgb rings) {
  WidgetGeometry g;
  // Rings at r/3, 2r/3 and r.
  for (int i = 1; i <= 3; ++i) {
    stroke(g, rings, widget_arc(cx, cy, static_cast<float>(i) * r / 3, 0, 360, 48));
  }
  stroke(g, rings, {{cx - r, cy}, {cx + r, cy}});
  stroke(g, rings, {{cx, cy - r}, {cx, cy + r}});
  Contour trail{{cx, cy}};
  for (int k = 0; k <= 10; ++k) {
    // sweep is in radians; the fan covers sweep - 0.32 to sweep in 10 steps of 0.032 and closes at
    // the centre.
    const float a = sweep - 0.32f + 0.032f * static_cast<float>(k);
    trail.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  trail.push_back({cx, cy});
  fill(g, widget_scale(sweep_colour, 0.5f), std::move(trail));
  stroke(g, sweep_colour, {{cx, cy}, {cx + r * std::cos(sweep), cy + r * std::sin(sweep)}});
  // The blip trails the sweep by 0.15 radians, at 0.62 r.
  const float ba = sweep - 0.15f;
  fill(g, blip,
       widget_arc(cx + 0.62f * r * std::cos(ba), cy + 0.62f * r * std::sin(ba), 3.5f, 0, 360, 10));
  return g;
}

WidgetGeometry build_radar3d_widget(float cx, float cy, float r, float tilt, float sweep,
                                    Rgb sweep_colour, Rgb rings) {
  WidgetGeometry g;
  // S squeezes the vertical axis and C sets how strongly v changes the scale; tilt 0 gives S = 0
  // and flattens every ring to a line.
  const float S = std::sin(tilt), C = std::cos(tilt);
  auto project = [&](float u, float v) {
    const float s = 3.0f / (3.0f + C * v);
    return Point2{cx + u * r * s, cy - S * v * r * s};
  };
  for (int i = 1; i <= 3; ++i) {
    Contour ring;
    for (int k = 0; k <= 40; ++k) {
      // 41 points every 9 degrees close each ring.
      const float a = 9.0f * static_cast<float>(k) * kDeg, f = static_cast<float>(i) / 3;
      ring.push_back(project(f * std::cos(a), f * std::sin(a)));
    }
    stroke(g, rings, std::move(ring));
  }
  stroke(g, sweep_colour, {project(0, 0), project(std::cos(sweep), std::sin(sweep))});
  return g;
}

WidgetGeometry build_compass_widget(float x, float y, float w, float h, float heading, Rgb colour,
                                    Rgb minor) {
  WidgetGeometry g;
  stroke(g, minor, widget_rect(x, y, w, h));
  const float mx = x + w / 2;
  if (std::isfinite(heading)) {
    const auto lo = static_cast<std::int64_t>(std::floor(heading - 45));
    // Ticks cover heading plus or minus 45 degrees, the 90 degrees shown across w.
    const auto hi = static_cast<std::int64_t>(std::ceil(heading + 45));
    auto floor_div = [](std::int64_t a, std::int64_t b) {
      // Rounds toward negative infinity so the start is a multiple of 15 at or below lo: lo = -50
      // gives -4, start -60.
      return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    };
    for (std::int64_t off = 15 * floor_div(lo, 15); off <= hi; off += 15) {
      // w / 90 units per degree: heading 100 and off 45 give mx - 0.611 w, left of x, so that tick
      // is skipped.
      const float tx = mx + (static_cast<float>(off) - heading) / (90 / w);
      if (!(x <= tx && tx <= x + w)) continue;
      // Multiples of 90 are major, 0.6 h tall in colour; others 0.3 h in minor.
      const bool major = off % 90 == 0;
      const float k = major ? 0.6f : 0.3f;
      stroke(g, major ? colour : minor, {{tx, y + h}, {tx, y + h - k * h}});
    }
  }
  // The marker draws even when heading is not finite.
  stroke(g, colour, {{mx, y - 4}, {mx - 5, y - 12}, {mx + 5, y - 12}, {mx, y - 4}});
  return g;
}

WidgetGeometry build_reticle_widget(float cx, float cy, float r, float spread, Rgb colour) {
  WidgetGeometry g;
  // Radians turned into degrees: spread 0 gives 0.125 radians, about 7.2 degrees, cut from each
  // end of each arc.
  const float gap = (spread * 0.5f + 0.25f) * 0.5f / kDeg;
  for (int i = 0; i < 4; ++i) {
    const float q = 45.0f + 90.0f * static_cast<float>(i);
    stroke(g, colour, widget_arc(cx, cy, r, q + gap, q + 90 - gap, 10));
  }
  // Ticks start 0.45 r out and move 0.4 r further per unit of spread.
  const float d = 0.4f * spread * r + 0.45f * r;
  stroke(g, colour, {{cx + d, cy}, {cx + d + 8, cy}});
  stroke(g, colour, {{cx, cy + d}, {cx, cy + d + 8}});
  stroke(g, colour, {{cx - d, cy}, {cx - d - 8, cy}});
  stroke(g, colour, {{cx, cy - d}, {cx, cy - d - 8}});
  fill(g, colour, widget_arc(cx, cy, 1.8f, 0, 360, 8));
  return g;
}

WidgetGeometry build_target_frame(float x, float y, float w, float h, float lock, Rgb colour,
                                  Rgb locked) {
  WidgetGeometry g;
  const float e = std::isnan(lock) ? 0.0f : std::clamp(lock, 0.0f, 1.0f);
  // At e = 0 the brackets stand 14 units out; at e = 1 they sit on the box.
  const float gap = 14 * (1 - e);
  // B is at most 0.28 of the shorter side and half of either expanded side.
  const float B = std::min({0.28f * std::min(w, h), (w + 2 * gap) / 2, (h + 2 * gap) / 2});
  const Rgb c = widget_mix(colour, locked, e);
  brackets(g, c, x - gap, y - gap, w + 2 * gap, h + 2 * gap, B);
  // Tests the raw lock, so NaN never draws the stem.
  if (lock > 0.5f) stroke(g, c, {{x + w / 2, y - gap - 6}, {x + w / 2, y}});
  return g;
}

WidgetGeometry build_minimap_widget(float x, float y, float w, float h, Rgb colour,
                                    Rgb background) {
  WidgetGeometry g;
  fill(g, background, widget_rect(x, y, w, h));
  // Legs up to 14 units, shorter for boxes under 28.
  brackets(g, colour, x, y, w, h, std::min({h / 2, w / 2, 14.0f}));
  return g;
}

}  // namespace kest::gfx
