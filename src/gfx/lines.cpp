#include "gfx/lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gfx/blend.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

namespace {

// Lines at least this long (in their longer direction) blend through a table.
constexpr float kLineTableLength = 48.0f;

bool all_finite(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Clips to the whole frame, truncates the ends and walks the integer
// Bresenham line, calling plot(x, y) for every point inside the canvas band.
// The clipped line lies inside the frame's columns and its y only moves one
// way, so the points in the band are one stretch of the walk: the steps
// before it are taken without plotting, and the walk stops when y leaves it.
template <typename Plot>
void walk_line(const Canvas& canvas, float fx0, float fy0, float fx1, float fy1, Plot plot) {
  if (canvas.empty() || canvas.height <= 0) return;
  const auto xmax = static_cast<float>(canvas.width - 1);
  const auto ymax = static_cast<float>(canvas.height - 1);
  // Most lines (glyph outlines, widgets) lie inside the frame: clipping
  // would leave them as they are (these tests also fail for NaN).
  auto inside = [xmax, ymax](float x, float y) {
    return x >= 0 && x <= xmax && y >= 0 && y <= ymax;
  };
  if (!inside(fx0, fy0) || !inside(fx1, fy1)) {
    if (!all_finite(fx0, fy0, fx1, fy1)) return;
    if (!clip_line_to_rect(fx0, fy0, fx1, fy1, xmax, ymax)) return;
  }
  // The ends now lie in the frame: plain truncation is in range.
  int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  int x1 = static_cast<int>(fx1), y1 = static_cast<int>(fy1);
  const int top = canvas.row_begin, bottom = canvas.row_end;
  if (std::max(y0, y1) < top || std::min(y0, y1) >= bottom) return;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  int err = dx + dy;
  auto step = [&] {
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  };
  // The end row lies at or past the band's near edge (tested above), so the
  // walk reaches the band before its end.
  while (y0 < top || y0 >= bottom) step();
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    step();
    if (y0 < top || y0 >= bottom) return;
  }
}

}  // namespace

void raster_line_2d(const Canvas& canvas, Rgb colour, float x0, float y0, float x1, float y1) {
  std::uint32_t word = (colour & 0xFFFFFF) | kMarkBit;
  walk_line(canvas, x0, y0, x1, y1, [&](int x, int y) { canvas.at(x, y) = word; });
}

void blend_line_2d(const Canvas& canvas, Rgb colour, std::uint8_t mode, float alpha, float x0,
                   float y0, float x1, float y1) {
  if (mode == kBlendAdditive) {
    Rgb add = alpha < 0.999f ? scale_colour(colour, std::max(alpha, 0.0f)) : colour;
    walk_line(canvas, x0, y0, x1, y1, [&](int x, int y) {
      std::uint32_t& px = canvas.at(x, y);
      px = add_saturating(px, add) | kMarkBit;
    });
    return;
  }
  // blend_pixel at coverage alpha for every pixel, with the coverage limited
  // and the mode picked once per line.
  const float a = clamp_or_low(alpha, 0.0f, 1.0f);
  if (!(a > 0)) {
    walk_line(canvas, x0, y0, x1, y1, [&](int x, int y) { canvas.at(x, y) |= kMarkBit; });
    return;
  }
  // A long line blends one colour into many pixels: a table of the results
  // (the same ones) is cheaper than the arithmetic per pixel.
  if (std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) >= kLineTableLength) {
    BlendTable table;
    make_blend_table(table, colour, a, mode, false);
    walk_line(canvas, x0, y0, x1, y1, [&](int x, int y) {
      std::uint32_t& px = canvas.at(x, y);
      px = table.apply(px) | kMarkBit;
    });
    return;
  }
  with_blend_mode(mode, [&](auto m) {
    walk_line(canvas, x0, y0, x1, y1, [&](int x, int y) {
      std::uint32_t& px = canvas.at(x, y);
      px = blend_word_as<decltype(m)::value>(px, colour, a, false) | kMarkBit;
    });
  });
}

void draw_line_aa(const Canvas& canvas, Rgb colour, bool additive, float x0, float y0, float x1,
                  float y1) {
  if (canvas.empty() || canvas.height <= 0) return;
  if (!all_finite(x0, y0, x1, y1)) return;
  CoverageLine line{canvas, colour, additive, std::fabs(y1 - y0) > std::fabs(x1 - x0)};
  float a0 = x0, b0 = y0, a1 = x1, b1 = y1;
  if (line.steep) a0 = y0, b0 = x0, a1 = y1, b1 = x1;
  if (a0 > a1) std::swap(a0, a1), std::swap(b0, b1);
  float g = std::fabs(a1 - a0) < 1e-6f ? 1.0f : (b1 - b0) / (a1 - a0);

  double ra0 = std::round(static_cast<double>(a0));
  double ra1 = std::round(static_cast<double>(a1));
  plot_coverage(line, to_i32(ra0), to_i32(std::floor(static_cast<double>(b0))), 1.0f);
  plot_coverage(line, to_i32(ra1), to_i32(std::floor(static_cast<double>(b1))), 1.0f);

  // Interior step k sits at a = ra0 + k with b = b_start + k g, computed
  // directly rather than accumulated so that any sub-range of steps gives the
  // same pixels as the whole walk. The walk is cut to the a that lie in the
  // frame (columns, or the band's rows when steep) and whose b lies near the
  // frame (the band's rows, or the columns when steep); so it is bounded by
  // the frame size whatever the end points.
  double b_start = static_cast<double>(b0 + static_cast<float>(ra0 - a0) * g);
  double gd = g;
  double a_lo = std::max(ra0 + 1, static_cast<double>(line.steep ? canvas.row_begin : 0));
  double a_hi =
      std::min(ra1 - 1, static_cast<double>(line.steep ? canvas.row_end - 1 : canvas.width - 1));
  // b is the row (shallow) or the column (steep) of the pixel pair.
  double b_lo = line.steep ? -2.0 : canvas.row_begin - 2.0;
  double b_hi = line.steep ? canvas.width + 1.0 : canvas.row_end + 1.0;
  if (gd == 0) {
    if (b_start < b_lo || b_start > b_hi) return;
  } else {
    double k0 = (b_lo - b_start) / gd, k1 = (b_hi - b_start) / gd;
    if (k0 > k1) std::swap(k0, k1);
    a_lo = std::max(a_lo, ra0 + std::floor(k0) - 1);
    a_hi = std::min(a_hi, ra0 + std::ceil(k1) + 1);
  }
  if (!(a_lo <= a_hi)) return;
  int first = to_i32(a_lo), last = to_i32(a_hi);
  for (int a = first; a <= last; ++a) {
    double b = b_start + (static_cast<double>(a) - ra0) * gd;
    double f = std::floor(b);
    if (!(f >= b_lo - 2 && f <= b_hi + 2)) continue;  // rounding at the cut's edges
    float frac = static_cast<float>(b - f);
    int fi = static_cast<int>(f);
    plot_coverage(line, a, fi, 1.0f - frac);
    plot_coverage(line, a, fi + 1, frac);
  }
}

}  // namespace kest::gfx
