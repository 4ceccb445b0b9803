// Bars and meters built as widget shapes.
#include "gfx/widget_bars.hpp"

#include <algorithm>
#include <cmath>

namespace kest::gfx {
namespace {

constexpr float kPi = 3.14159265358979f;

// NaN maps to 0 because std::clamp would pass it through; every bar fraction in this file goes
// through here, so a NaN value draws an empty bar.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
// The divisor is floored at 1e-6 so a zero or negative max cannot divide by zero; value 5 with max
// 0 gives 5e6, which clamp01 turns into a full bar.
float ratio(float value, float max) { return value / std::max(max, 1e-6f); }

std::uint32_t channel(float v) {
  // !(v > 0) sends NaN as well as negatives to 0; other values are capped at 255 and truncated, so
  // 177.9 becomes 177.
  if (!(v > 0)) return 0;
  return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}
// Packs as 0xRRGGBB with red in bits 16 to 23, the layout red, green and blue read back.
Rgb pack(float r, float g, float b) { return (channel(r) << 16) | (channel(g) << 8) | channel(b); }
float red(Rgb c) { return static_cast<float>((c >> 16) & 0xff); }
float green(Rgb c) { return static_cast<float>((c >> 8) & 0xff); }
float blue(Rgb c) { return static_cast<float>(c & 0xff); }

// Shapes are only appended, so each list keeps the order the builders emit them in.
void fill(WidgetGeometry& g, Rgb c, Contour pts) { g.fills.push_back({c, std::move(pts)}); }
void stroke(WidgetGeometry& g, Rgb c, Contour pts) { g.strokes.push_back({c, std::move(pts)}); }
// The first corner repeats so a stroked outline closes.
Contour corners(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Segment masks of the digits 0 to 9 (bit 0x40 top ... 0x01 middle).
constexpr std::uint8_t kDigitMasks[10] = {0x7E, 0x30, 0x6D, 0x79, 0x33,
                                          0x5B, 0x5F, 0x70, 0x7F, 0x7B};

}  // namespace

Contour widget_rect(float x, float y, float w, float h) { return corners(x, y, x + w, y + h); }

// Returns n + 1 points with both end angles included: 0 to 360 with n = 4 gives 0, 90, 180, 270
// and 360, so a full turn ends on its first point.
Contour widget_arc(float cx, float cy, float r, float a0_deg, float a1_deg, int n) {
  Contour pts;
  pts.reserve(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    float a =
        (a0_deg + (a1_deg - a0_deg) * static_cast<float>(k) / static_cast<float>(n)) * kPi / 180.0f;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// k = 0.5 turns a component of 200 into 100.
Rgb widget_scale(Rgb c, float k) {
  return pack(std::min(255.0f, k * red(c)), std::min(255.0f, k * green(c)),
              std::min(255.0f, k * blue(c)));
}
// Moves each component the fraction k toward 255: 100 with k = 0.5 gives 177.5, stored as 177.
Rgb widget_lighten(Rgb c, float k) {
  return pack(red(c) + (255 - red(c)) * k, green(c) + (255 - green(c)) * k,
              blue(c) + (255 - blue(c)) * k);
}
Rgb widget_mix(Rgb from, Rgb to, float t) {
  return pack(red(from) + (red(to) - red(from)) * t, green(from) + (green(to) - green(from)) * t,
              blue(from) + (blue(to) - blue(from)) * t);
}

WidgetGeometry build_bar_widget(float x, float y, float w, float h, float value, float max,
                                Rgb colour, Rgb track) {
  WidgetGeometry g;
  // The track outline draws even for an empty bar.
  stroke(g, track, widget_rect(x, y, w, h));
  float fw = w * clamp01(ratio(value, max));
  // Widths under half a unit fill nothing; the fill sits 1 unit inside the outline with its width
  // cut by 2, not below 0.
  if (fw > 0.5f) fill(g, colour, widget_rect(x + 1, y + 1, std::max(fw - 2, 0.0f), h - 2));
  return g;
}

WidgetGeometry build_progress_widget(float x, float y, float w, float h, float fraction, Rgb colour,
                                     Rgb track) {
  WidgetGeometry g;
  stroke(g, track, widget_rect(x, y, w, h));
  // The fraction scales the inner width w - 2, so a full bar fills exactly the inside of the
  // outline.
  float fw = (w - 2) * clamp01(fraction);
  if (fw > 0.5f) fill(g, colour, widget_rect(x + 1, y + 1, fw, h - 2));
  return g;
}

WidgetGeometry build_segment_bar(float x, float y, float w, float h, float value, float max,
                                 std::int64_t segments, Rgb colour, Rgb track, WidgetView view) {
  WidgetGeometry g;
  // Zero or negative counts still draw one cell.
  const std::int64_t n = std::clamp<std::int64_t>(segments, 1, kMaxWidgetCount);
  const float nf = static_cast<float>(n);
  // Lit cells round to nearest: value 3 of 10 over 5 cells gives 1.5, so 2 cells.
  const auto lit = static_cast<std::int64_t>(std::round(clamp01(ratio(value, max)) * nf));
  // Cells share w with 2-unit gaps: w = 100 and n = 5 give cells 18.4 wide placed every 20.4.
  const float sw = (w - 2 * (nf - 1)) / nf;
  // A bar wholly above or below the view returns no shapes.
  if (!view.reaches_y({y, y + h})) return g;
  for (std::int64_t i = 0; i < n; ++i) {
    const float sx = x + static_cast<float>(i) * (sw + 2);
    if (!view.reaches_x({sx, sx + sw})) continue;
    Contour r = widget_rect(sx, y, sw, h);
    // Cells before lit are filled in colour, the rest outlined in track.
    if (i < lit) {
      fill(g, colour, std::move(r));
    } else {
      stroke(g, track, std::move(r));
    }
  }
  return g;
}

WidgetGeometry build_health_bar(float x, float y, float w, float h, float value, float max,
                                float flash, Rgb colour, Rgb alert, Rgb track) {
  WidgetGeometry g;
  stroke(g, track, widget_rect(x, y, w, h));
  const float c = clamp01(ratio(value, max));
  // The fill slides from alert at an empty bar to colour at a full one.
  Rgb k = widget_mix(alert, colour, c);
  // Below 30% the colour is lightened by 0.6 of flash: flash 1 at c = 0.2 lightens by 0.6.
  if (c < 0.3f) k = widget_lighten(k, clamp01(flash * 0.6f));
  if (c > 0) fill(g, k, widget_rect(x + 1, y + 1, (w - 2) * c, h - 2));
  // Nine dividers split the full width into tenths, drawn over the fill.
  for (int i = 1; i <= 9; ++i) {
    float tx = x + static_cast<float>(i) * w / 10;
    stroke(g, track, {{tx, y}, {tx, y + h}});
  }
  return g;
}

WidgetGeometry build_battery_widget(float x, float y, float w, float h, float value, float max,
                                    Rgb colour, Rgb frame, Rgb low) {
  WidgetGeometry g;
  // The body is w - 4 wide; a 4-wide nub on its right spans the middle 40% of the height.
  const float bw = w - 4;
  stroke(g, frame, widget_rect(x, y, bw, h));
  fill(g, frame, widget_rect(x + bw, y + 0.3f * h, 4, 0.4f * h));
  const float c = clamp01(ratio(value, max));
  // The charge sits 2 units inside the body, (w - 8) * c wide, in low below 25%.
  if (c > 0) fill(g, c < 0.25f ? low : colour, widget_rect(x + 2, y + 2, (w - 8) * c, h - 4));
  return g;
}

WidgetGeometry build_cooldown_widget(float cx, float cy, float r, float fraction, Rgb colour,
                                     Rgb track) {
  WidgetGeometry g;
  stroke(g, track, widget_arc(cx, cy, r, 0, 360, 48));
  const float c = clamp01(fraction);
  Contour sector{{cx, cy}};
  // The arc starts at -90 degrees, the point (cx, cy - r), and covers 360 * c degrees; with c = 0
  // its 49 points coincide and the sector has no area.
  Contour arc = widget_arc(cx, cy, r, -90, -90 + 360 * c, 48);
  sector.insert(sector.end(), arc.begin(), arc.end());
  sector.push_back({cx, cy});
  fill(g, widget_scale(colour, 0.55f), std::move(sector));
  return g;
}

WidgetGeometry build_vu_meter(float x, float y, float w, float h, const std::vector<float>& levels,
                              Rgb colour, Rgb hot) {
  WidgetGeometry g;
  // Levels past kMaxWidgetCount are ignored; gf stays at least 1 so an empty list cannot divide by
  // zero.
  const std::size_t n = std::min<std::size_t>(levels.size(), kMaxWidgetCount);
  const float gf = static_cast<float>(std::max<std::size_t>(n, 1));
  const float bw = (w - 2 * (gf - 1)) / gf;
  for (std::size_t i = 0; i < n; ++i) {
    const float l = clamp01(levels[i]);
    // Each bar stands on y + h, l * h tall, shading toward hot as l rises.
    fill(g, widget_mix(colour, hot, l),
         widget_rect(x + static_cast<float>(i) * (bw + 2), y + h - l * h, bw, l * h));
  }
  return g;
}

WidgetGeometry build_sparkline(float x, float y, float w, float h,
                               const std::vector<float>& samples, Rgb colour) {
  WidgetGeometry g;
  const std::size_t n = std::min<std::size_t>(samples.size(), kMaxWidgetCount);
  // Fewer than two samples form no line, and the x step divides by n - 1.
  if (n < 2) return g;
  float lo = INFINITY, hi = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(samples[i])) continue;
    lo = std::min(lo, samples[i]);
    hi = std::max(hi, samples[i]);
  }
  // A flat series gives range 1e-6 and draws along y + h.
  const float range = std::max(hi - lo, 1e-6f);
  Contour line;
  line.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The highest sample lands at y and the lowest at y + h; a NaN sample gives a NaN point, and
    // draw_widget_hairline skips both segments touching it.
    line.push_back({x + static_cast<float>(i) * w / static_cast<float>(n - 1),
                    y + h - (samples[i] - lo) / range * h});
  }
  stroke(g, colour, std::move(line));
  return g;
}

WidgetGeometry build_seven_segment_counter(float x, float y, float dw, float dh, std::int64_t value,
                                           std::int64_t digits, Rgb colour, Rgb unlit,
                                           WidgetView view) {
  WidgetGeometry g;
  // A count of 0 draws nothing.
  const std::int64_t count = std::clamp<std::int64_t>(digits, 0, kMaxWidgetCount);
  // The negation is unsigned, so INT64_MIN still yields its full magnitude.
  const std::uint64_t m = magnitude_u64(value);
  const float t = 0.12f * dw, mid = y + dh / 2;
  // All six y edges are tested, so the row is dropped only when no segment can reach the view.
  if (!view.reaches_y({y, y + t, mid - t / 2, mid + t / 2, y + dh - t, y + dh})) {
    return g;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    const float X = x + static_cast<float>(i) * 1.35f * dw;
    if (!view.reaches_x({X, X + t, X + dw - t, X + dw})) continue;
    // Place value 10^(count - 1 - i); past 10^19 every place shows 0.
    const std::int64_t place = count - 1 - i;
    std::uint64_t q = m;
    // Stops once q is 0: m = 1234 with count 6 gives 0 for i = 0 and 4 for i = 5.
    for (std::int64_t p = 0; p < place && q != 0; ++p) q /= 10;
    const std::uint8_t mask = kDigitMasks[q % 10];
    // Top, upper right, lower right, bottom, lower left, upper left, middle, matching bits 0x40
    // down to 0x01 in the test below.
    const Contour segments[7] = {
        corners(X + t, y, X + dw - t, y + t),
        corners(X + dw - t, y + t, X + dw, mid - t / 2),
        corners(X + dw - t, mid + t / 2, X + dw, y + dh - t),
        corners(X + t, y + dh - t, X + dw - t, y + dh),
        corners(X, mid + t / 2, X + t, y + dh - t),
        corners(X, y + t, X + t, mid - t / 2),
        corners(X + t, mid - t / 2, X + dw - t, mid + t / 2),
    };
    for (int s = 0; s < 7; ++s) {
      // Unlit segments are filled too, so every drawn digit adds seven fills.
      fill(g, (mask & (0x40 >> s)) ? colour : unlit, segments[s]);
    }
  }
  return g;
}

}  // namespace kest::gfx
