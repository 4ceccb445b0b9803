// The covered span of each row of a screen triangle, shared by the 2-D
// triangle filler, the gradient triangle and the draw-item rasteriser.
//
// Edge functions are evaluated in absolute frame coordinates at pixel centres:
//   e01(p) = (p.y - y0)(x1 - x0) - (p.x - x0)(y1 - y0), likewise e12 and e20.
// A pixel is inside when all three are >= 0 or all three are <= 0 (either
// winding, edges inclusive, no top-left rule). Along a row each edge value is
// a monotone function of the column even in float arithmetic, so the inside
// pixels of one sign form an interval; a row's span is found from a few
// evaluations around each edge's crossing instead of walking every pixel.
// When a row's values are not all finite, its pixels are tested one by one.
// A row's span is the first run of inside pixels from the left.
#pragma once

#include <algorithm>
#include <cmath>

#include "gfx/canvas.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

struct TriangleSetup {
  // Edge k runs from vertex k to vertex k + 1 (mod 3): e01, e12, e20.
  float ax[3], ay[3], ex[3], ey[3];
  int min_x = 0, max_x = -1, min_y = 0, max_y = -1;
};

// The edge values of one row, evaluated the same way for every pixel.
struct TriangleRow {
  const TriangleSetup* t = nullptr;
  float c[3] = {0, 0, 0};
  float edge(int k, int px) const {
    float pxc = static_cast<float>(px) + 0.5f;
    return c[k] - (pxc - t->ax[k]) * t->ey[k];
  }
  bool inside(int px) const {
    float e0 = edge(0, px), e1 = edge(1, px), e2 = edge(2, px);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
  }
};

// Bounding box clipped to the canvas band; false when the triangle is skipped
// (a non-finite x or y, or an empty box).
inline bool setup_triangle(const Canvas& canvas, const float x[3], const float y[3],
                           TriangleSetup& t) {
  if (canvas.empty()) return false;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
  }
  for (int k = 0; k < 3; ++k) {
    int b = (k + 1) % 3;
    t.ax[k] = x[k];
    t.ay[k] = y[k];
    t.ex[k] = x[b] - x[k];
    t.ey[k] = y[b] - y[k];
  }
  float lo_x = std::min({x[0], x[1], x[2]}), hi_x = std::max({x[0], x[1], x[2]});
  float lo_y = std::min({y[0], y[1], y[2]}), hi_y = std::max({y[0], y[1], y[2]});
  t.min_x = to_i32(std::max(lo_x, 0.0f));
  t.max_x = to_i32(std::min(hi_x, static_cast<float>(canvas.width - 1)));
  t.min_y = to_i32(std::max(lo_y, static_cast<float>(canvas.row_begin)));
  t.max_y = to_i32(std::min(hi_y, static_cast<float>(canvas.row_end - 1)));
  return t.min_x <= t.max_x && t.min_y <= t.max_y;
}

namespace detail {

// The first px in [lo, hi] where pred holds, for pred false...true along the
// row; hi + 1 when there is none. `guess` only speeds the search.
template <typename Pred>
int first_true(int lo, int hi, double guess, Pred pred) {
  int p;
  if (!(guess >= lo)) {
    p = lo;
  } else if (guess > hi + 1.0) {
    p = hi + 1;
  } else {
    p = static_cast<int>(guess);
  }
  while (p > lo && pred(p - 1)) --p;
  while (p <= hi && !pred(p)) ++p;
  return p;
}

}  // namespace detail

// The span [first, last] of row py (inside the setup's rows); false when the
// row has no inside pixel. `row` receives the row's edge values.
inline bool triangle_row_span(const TriangleSetup& t, int py, TriangleRow& row, int& first,
                              int& last) {
  row.t = &t;
  float pyc = static_cast<float>(py) + 0.5f;
  bool finite = true;
  for (int k = 0; k < 3; ++k) {
    row.c[k] = (pyc - t.ay[k]) * t.ex[k];
    finite = finite && std::isfinite(row.c[k]) && std::isfinite(row.edge(k, t.min_x)) &&
             std::isfinite(row.edge(k, t.max_x));
  }
  const int lo = t.min_x, hi = t.max_x;
  if (!finite) {
    int px = lo;
    while (px <= hi && !row.inside(px)) ++px;
    if (px > hi) return false;
    first = px;
    while (px + 1 <= hi && row.inside(px + 1)) ++px;
    last = px;
    return true;
  }
  // The intervals where all edges are >= 0 and where all are <= 0.
  int p_lo = lo, p_hi = hi, m_lo = lo, m_hi = hi;
  for (int k = 0; k < 3; ++k) {
    float dy = t.ey[k];
    if (dy == 0) {
      float c = row.c[k];
      if (!(c >= 0)) p_hi = lo - 1;
      if (!(c <= 0)) m_hi = lo - 1;
      continue;
    }
    double guess = static_cast<double>(t.ax[k]) +
                   static_cast<double>(row.c[k]) / static_cast<double>(dy) - 0.5;
    auto e = [&](int px) { return row.edge(k, px); };
    if (dy > 0) {  // decreasing along the row
      int neg = detail::first_true(lo, hi, guess, [&](int px) { return e(px) < 0; });
      int nonpos = detail::first_true(lo, hi, guess, [&](int px) { return e(px) <= 0; });
      p_hi = std::min(p_hi, neg - 1);
      m_lo = std::max(m_lo, nonpos);
    } else {  // increasing along the row
      int nonneg = detail::first_true(lo, hi, guess, [&](int px) { return e(px) >= 0; });
      int pos = detail::first_true(lo, hi, guess, [&](int px) { return e(px) > 0; });
      p_lo = std::max(p_lo, nonneg);
      m_hi = std::min(m_hi, pos - 1);
    }
  }
  bool has_p = p_lo <= p_hi, has_m = m_lo <= m_hi;
  if (!has_p && !has_m) return false;
  if (has_p && has_m) {
    // The first run from the left; the two intervals join when they touch.
    if (m_lo < p_lo) std::swap(p_lo, m_lo), std::swap(p_hi, m_hi);
    first = p_lo;
    last = m_lo <= p_hi + 1 ? std::max(p_hi, m_hi) : p_hi;
    return true;
  }
  first = has_p ? p_lo : m_lo;
  last = has_p ? p_hi : m_hi;
  return true;
}

}  // namespace kest::gfx
