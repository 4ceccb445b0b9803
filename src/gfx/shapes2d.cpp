/*
 * Rasterises 2-D primitives straight into canvas rows: single pixels, flat-filled triangles,
 * discs, midpoint circle outlines and arcs built from straight segments, plus the segment counts
 * used for circles and arcs. Rows are clipped to the canvas's row_begin..row_end band and columns
 * to 0..width-1 before any pixel is written, so shapes may lie partly or wholly off the canvas.
 * Triangles take their bounds and per-row spans from setup_triangle and triangle_row_span; arcs
 * hand each segment to the line rasterisers.
 */
#include "gfx/shapes2d.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/blend.hpp"
#include "gfx/lines.hpp"
#include "gfx/numeric.hpp"
#include "gfx/triangle_spans.hpp"

namespace kest::gfx {

void set_pixel(const Canvas& canvas, std::int32_t x, std::int32_t y, Rgb colour) {
  // Only the low 24 bits of the colour are stored; points outside the canvas are ignored.
  if (canvas.contains(x, y)) canvas.at(x, y) = colour & 0xFFFFFF;
}

void fill_triangle_2d(const Canvas& canvas, Rgb colour, float x0, float y0, float x1, float y1,
                      float x2, float y2) {
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  TriangleSetup t;
  // setup_triangle yields the clipped row range; a false result means there is nothing to draw.
  if (!setup_triangle(canvas, xs, ys, t)) return;
  TriangleRow row;
  for (int py = t.min_y; py <= t.max_y; ++py) {
    int first, last;
    // Rows the triangle misses are skipped; first..last is an inclusive column span.
    if (!triangle_row_span(t, py, row, first, last)) continue;
    std::uint32_t* line = &canvas.at(0, py);
    std::fill(line + first, line + last + 1, colour);
  }
}

void fill_disc(const Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, Rgb colour,
               bool additive) {
  if (r <= 0 || canvas.empty()) return;
  // Visit only the rows of the band; 64-bit products keep every radius exact.
  std::int64_t r64 = r;
  std::int64_t row_lo =
      std::max<std::int64_t>(static_cast<std::int64_t>(cy) - r64, canvas.row_begin);
  std::int64_t row_hi =
      std::min<std::int64_t>(static_cast<std::int64_t>(cy) + r64, canvas.row_end - 1);
  for (std::int64_t y = row_lo; y <= row_hi; ++y) {
    std::int64_t dy = y - cy;
    // Here |dy| <= r because the rows were clipped to cy ± r, so the product is never negative.
    // Example: r = 5, dy = 3 gives sqrt(2 * 8) = 4, so columns cx-4..cx+4; dy = ±r gives a single
    // pixel.
    auto half = static_cast<std::int64_t>(
        std::floor(std::sqrt(static_cast<double>((r64 - dy) * (r64 + dy)))));
    std::int64_t x_lo = std::max<std::int64_t>(cx - half, 0);
    std::int64_t x_hi = std::min<std::int64_t>(cx + half, canvas.width - 1);
    // The span lies wholly left or right of the canvas.
    if (x_lo > x_hi) continue;
    std::uint32_t* line = &canvas.at(0, static_cast<int>(y));
    if (additive) {
      for (std::int64_t x = x_lo; x <= x_hi; ++x) line[x] = add_saturating(line[x], colour);
    } else {
      std::fill(line + x_lo, line + x_hi + 1, colour);
    }
  }
}

void raster_circle_outline(const Canvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
                           Rgb colour, bool additive) {
  if (r <= 0 || canvas.empty()) return;
  // The cap bounds the loop, which runs about r / sqrt(2) times.
  r = std::min(r, kMaxCircleRadius);
  auto plot = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || x >= canvas.width || y < canvas.row_begin || y >= canvas.row_end) return;
    std::uint32_t& px = canvas.at(static_cast<int>(x), static_cast<int>(y));
    px = additive ? add_saturating(px, colour) : colour;
  };
  // d is the midpoint decision value: each pass plots the eight octant reflections of (x, y),
  // steps x, and also steps y down when d is not negative. With r = 1 only one pass runs.
  std::int64_t x = 0, y = r, d = 3 - 2 * static_cast<std::int64_t>(r);
  std::int64_t cx64 = cx, cy64 = cy;
  while (y >= x) {
    plot(cx64 + x, cy64 + y);
    plot(cx64 - x, cy64 + y);
    plot(cx64 + x, cy64 - y);
    plot(cx64 - x, cy64 - y);
    plot(cx64 + y, cy64 + x);
    plot(cx64 - y, cy64 + x);
    plot(cx64 + y, cy64 - x);
    plot(cx64 - y, cy64 - x);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

void raster_arc_polyline(const Canvas& canvas, Rgb colour, bool antialias, float cx, float cy,
                         float r, float start, float end, bool additive, std::uint32_t segments) {
  if (canvas.empty() || !(r > 0)) return;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(start) ||
      !std::isfinite(end)) {
    return;
  }
  std::uint32_t n = std::clamp<std::uint32_t>(segments, 1, kMaxArcSegments);
  // A negative step draws from start towards a smaller end angle.
  float step = (end - start) / static_cast<float>(n);
  auto point = [&](std::uint32_t k, float& x, float& y) {
    // Each vertex is computed from k rather than by summing steps, so rounding does not build up
    // along the arc.
    float angle = start + static_cast<float>(k) * step;
    x = cx + r * std::cos(angle);
    y = cy + r * std::sin(angle);
  };
  float px, py;
  point(0, px, py);
  for (std::uint32_t k = 1; k <= n; ++k) {
    float qx, qy;
    point(k, qx, qy);
    if (antialias) {
      draw_line_aa(canvas, colour, additive, px, py, qx, qy);
    } else if (additive) {
      blend_line_2d(canvas, colour, kBlendAdditive, 1.0f, px, py, qx, qy);
    } else {
      raster_line_2d(canvas, colour, px, py, qx, qy);
    }
    // The segment's end becomes the next start, so consecutive segments share endpoints.
    px = qx, py = qy;
  }
}

std::uint32_t circle_segments(std::int32_t r) {
  // Example: r = 10 gives 40; r = 1 gives 4, raised to 24; r = 200 gives 800, cut to 512. 64-bit
  // arithmetic keeps 4 * r exact for the largest int32.
  std::int64_t radius = r >= 2 ? r : 1;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(4 * radius, 24, 512));
}

std::uint32_t arc_segments(float start, float end, float r, std::optional<double> given) {
  if (given) return to_u32(*given);
  // Example: start 0, end pi, r 10 gives ceil(31.4) = 32.
  float span = std::ceil(std::fabs((end - start) * r));
  return std::clamp<std::uint32_t>(to_u32(span), 8, 1024);
}

}  // namespace kest::gfx
