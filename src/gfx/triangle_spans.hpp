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
//
// Triangles whose box is at most 16 columns wide (the small triangles of
// detailed meshes) test every column of a row at once, both windings, as the
// pixel-by-pixel rule does. Of the wider ones most have one winding: their
// area is so far from zero, against the rounding of the edge values over the
// box, that no pixel can have all three values <= 0 (or all >= 0). Their
// rows take the crossings in closed form and confirm them with the exact
// edge values at the span's two ends.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "gfx/canvas.hpp"
#include "gfx/lanes.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

struct TriangleSetup {
  // Edge k runs from vertex k to vertex k + 1 (mod 3): e01, e12, e20.
  float ax[3], ay[3], ex[3], ey[3];
  // Narrow triangles (see narrow_triangle): (pxc - ax) x ey of edge k at the
  // box's columns in groups of four from min_x, `column_groups` of them.
  static constexpr int kNarrowColumns = 16;
  Float4 column_term[3][kNarrowColumns / 4];
  int column_groups = 0;
  int min_x = 0, max_x = -1, min_y = 0, max_y = -1;
  // The one winding: +1 when inside means all values >= 0, -1 when all
  // <= 0, 0 when both must be searched on every row.
  float sign = 0;
  // With one winding: the edges that bound a row's span from the left
  // (sign x value rises along the row), from the right, and the level ones.
  int rising[3], falling[3], level[3];
  int n_rising = 0, n_falling = 0, n_level = 0;
  // Crossing of edge k on a row with value c: ax - 0.5 + c / ey.
  double inv_ey[3], cross_base[3];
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

namespace detail {

// The winding every inside pixel has (+1 or -1), or 0 when rounding could
// put a pixel of the box on either side. With real numbers the three edge
// functions add up to twice the signed area D everywhere, so one of them is
// at least |D| / 3 on the side of D; a computed value differs from the real
// one by at most about 4 float roundings of |P| + |Q| (its two products), so
// when |D| / 3 exceeds that bound no pixel has all three values of the other
// sign. Large or far-off coordinates keep both windings (and finite checks).
inline float one_winding(const TriangleSetup& t) {
  constexpr double kRounding = 8.0 / 16777216.0;  // 8 float roundings, with room
  double bound = 0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(t.ex[k]) || !std::isfinite(t.ey[k])) return 0;
    double ax = t.ax[k], ay = t.ay[k];
    double dy = std::max(std::fabs(t.min_y + 0.5 - ay), std::fabs(t.max_y + 0.5 - ay));
    double dx = std::max(std::fabs(t.min_x + 0.5 - ax), std::fabs(t.max_x + 0.5 - ax));
    double m =
        dy * std::fabs(static_cast<double>(t.ex[k])) + dx * std::fabs(static_cast<double>(t.ey[k]));
    bound = std::max(bound, m);
  }
  if (!(bound < 1e30)) return 0;
  double x0 = t.ax[0], y0 = t.ay[0];
  double p = (t.ax[1] - x0) * (t.ay[2] - y0), q = (t.ax[2] - x0) * (t.ay[1] - y0);
  double area2 = p - q;
  double slack = 1e-14 * (std::fabs(p) + std::fabs(q)) + 1e-30;
  double margin = std::fabs(area2) - slack;
  if (!(margin > 3.0 * (kRounding * bound + 1e-30))) return 0;
  return area2 > 0 ? 1.0f : -1.0f;
}

}  // namespace detail

// A triangle whose box is at most 16 columns wide, for which
// narrow_row_span gives every row's span.
inline bool narrow_triangle(const TriangleSetup& t) {
  return t.max_x - t.min_x < TriangleSetup::kNarrowColumns;
}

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
  if (t.min_x > t.max_x || t.min_y > t.max_y) return false;
  t.n_rising = t.n_falling = t.n_level = 0;
  if (narrow_triangle(t)) {
    t.sign = 0;  // both windings are tested at every column
    // The part of every edge value that depends on the column only.
    t.column_groups = (t.max_x - t.min_x) / 4 + 1;
    for (int h = 0; h < t.column_groups; ++h) {
      const Int4 column = Int4{0, 1, 2, 3} + (t.min_x + 4 * h);
      const Float4 pxc = __builtin_convertvector(column, Float4) + 0.5f;
      for (int k = 0; k < 3; ++k) t.column_term[k][h] = (pxc - t.ax[k]) * t.ey[k];
    }
    return true;
  }
  t.sign = detail::one_winding(t);
  if (t.sign != 0) {
    for (int k = 0; k < 3; ++k) {
      float rise = -t.sign * t.ey[k];  // sign x value grows by this per pixel
      if (rise == 0) {
        t.level[t.n_level++] = k;
        continue;
      }
      (rise > 0 ? t.rising[t.n_rising++] : t.falling[t.n_falling++]) = k;
      t.inv_ey[k] = 1.0 / static_cast<double>(t.ey[k]);
      t.cross_base[k] = static_cast<double>(t.ax[k]) - 0.5;
    }
  }
  return true;
}

namespace detail {

// The first px in [lo, hi] where pred holds, for pred false...true along the
// row; hi + 1 when there is none. `guess` only speeds the search.
template <typename Pred>
[[gnu::always_inline]] inline int first_true(int lo, int hi, double guess, Pred pred) {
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

// triangle_row_span of a narrow triangle: the inside rule at all the box's
// columns at once, with the edge values evaluated as TriangleRow::edge does,
// and the first run of inside columns from the left.
inline bool narrow_row_span(const TriangleSetup& t, int py, TriangleRow& row, int& first,
                            int& last) {
  row.t = &t;
  const float pyc = static_cast<float>(py) + 0.5f;
  for (int k = 0; k < 3; ++k) row.c[k] = (pyc - t.ay[k]) * t.ex[k];
  unsigned bits = 0;
  for (int h = 0; h < t.column_groups; ++h) {
    const Float4 e0 = row.c[0] - t.column_term[0][h];
    const Float4 e1 = row.c[1] - t.column_term[1][h];
    const Float4 e2 = row.c[2] - t.column_term[2][h];
    const Int4 non_negative = (e0 >= 0) & (e1 >= 0) & (e2 >= 0);
    const Int4 in = non_negative | ((e0 <= 0) & (e1 <= 0) & (e2 <= 0));
    bits |= static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(in))) << (4 * h);
  }
  bits &= (2u << (t.max_x - t.min_x)) - 1;
  if (bits == 0) return false;
  const int lead = std::countr_zero(bits);
  first = t.min_x + lead;
  last = first + std::countr_one(bits >> lead) - 1;
  return true;
}

// The span [first, last] of row py (inside the setup's rows); false when the
// row has no inside pixel. `row` receives the row's edge values.
inline bool triangle_row_span(const TriangleSetup& t, int py, TriangleRow& row, int& first,
                              int& last) {
  if (narrow_triangle(t)) return narrow_row_span(t, py, row, first, last);
  row.t = &t;
  float pyc = static_cast<float>(py) + 0.5f;
  if (t.sign != 0) {
    for (int k = 0; k < 3; ++k) row.c[k] = (pyc - t.ay[k]) * t.ex[k];
    const float sign = t.sign;
    for (int i = 0; i < t.n_level; ++i) {
      if (!(sign * row.c[t.level[i]] >= 0)) return false;
    }
    // Closed-form crossings; the exact values then settle each end. The
    // guesses only need to be near: whole pixels of the crossings suffice.
    double from = t.min_x, to = t.max_x + 1.0;
    for (int i = 0; i < t.n_rising; ++i) {
      int k = t.rising[i];
      from = std::max(from, t.cross_base[k] + row.c[k] * t.inv_ey[k] + 1.0);
    }
    for (int i = 0; i < t.n_falling; ++i) {
      int k = t.falling[i];
      to = std::min(to, t.cross_base[k] + row.c[k] * t.inv_ey[k] + 1.0);
    }
    auto rising_ok = [&](int px) {
      for (int i = 0; i < t.n_rising; ++i) {
        if (!(sign * row.edge(t.rising[i], px) >= 0)) return false;
      }
      return true;
    };
    auto falling_fails = [&](int px) {
      for (int i = 0; i < t.n_falling; ++i) {
        if (!(sign * row.edge(t.falling[i], px) >= 0)) return true;
      }
      return false;
    };
    first = detail::first_true(t.min_x, t.max_x, from, rising_ok);
    if (first > t.max_x) return false;
    last = detail::first_true(t.min_x, t.max_x, to, falling_fails) - 1;
    return first <= last;
  }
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
