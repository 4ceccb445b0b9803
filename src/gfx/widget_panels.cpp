// Panels and overlays built as widget shapes or plain segments.
#include "gfx/widget_panels.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/widget_bars.hpp"

namespace kest::gfx {
namespace {

// Builders push shapes in drawing order, so later fills cover earlier fills, and every stroke
// lands on top of all fills once drawn.
void fill(WidgetGeometry& g, Rgb c, Contour pts) { g.fills.push_back({c, std::move(pts)}); }
void stroke(WidgetGeometry& g, Rgb c, Contour pts) { g.strokes.push_back({c, std::move(pts)}); }
Point2 offset(Point2 p, float dx, float dy) { return {p.x + dx, p.y + dy}; }

}  // namespace

// The nine points run clockwise on screen from (x + c, y): top edge, right, bottom, left, and back
// to the start. The repeated end closes a fill and, as a stroke polyline, the outline. Callers in
// this file clamp c to w/2 and h/2 so the cut corners never cross.
Contour widget_chamfer(float x, float y, float w, float h, float c) {
  return {{x + c, y},     {x + w - c, y}, {x + w, y + c}, {x + w, y + h - c}, {x + w - c, y + h},
          {x + c, y + h}, {x, y + h - c}, {x, y + c},     {x + c, y}};
}

WidgetGeometry build_panel_widget(float x, float y, float w, float h, float corner, Rgb colour,
                                  Rgb background) {
  WidgetGeometry g;
  const float k = corner;
  // o keeps the outline's cuts within half the box. Example: w 20, h 10, corner 8 gives o = 5.
  const float o = std::min({k, w / 2, h / 2});
  // The header band is a quarter of the height, but at most 16 px: h 40 gives hy = y + 10, h 200
  // gives y + 16.
  const float hy = y + std::min(0.25f * h, 16.0f);
  fill(g, background, widget_chamfer(x, y, w, h, o));
  // The dimmed header tab runs from x + k to 40% of the width; its lower right corner is pulled 6
  // px left for a slanted edge.
  fill(g, widget_scale(colour, 0.35f),
       {{x + k, y}, {x + 0.4f * w, y}, {x + 0.4f * w - 6, hy}, {x + k, hy}, {x + k, y}});
  // The outline is stroked after the fills, so it sits on top of the tab.
  stroke(g, colour, widget_chamfer(x, y, w, h, o));
  stroke(g, colour, {{x + k, hy}, {x + w - k, hy}});
  return g;
}

WidgetGeometry build_panel3d_widget(float x, float y, float w, float h, float depth, Rgb colour,
                                    Rgb background) {
  WidgetGeometry g;
  // The back face is shifted right and up by 0.7 * depth. Example: depth 10 puts b0 at (x + 7, y -
  // 7).
  const float d = 0.7f * depth;
  const Point2 f0{x, y}, f1{x + w, y}, f2{x + w, y + h}, f3{x, y + h};
  const Point2 b0 = offset(f0, d, -d), b1 = offset(f1, d, -d), b2 = offset(f2, d, -d),
               b3 = offset(f3, d, -d);
  // The right face (0.18) and the top face (0.28) are filled before the front, so the front face
  // covers where they overlap it.
  fill(g, widget_scale(colour, 0.18f), {f1, b1, b2, f2, f1});
  fill(g, widget_scale(colour, 0.28f), {f0, b0, b1, f1, f0});
  fill(g, background, {f0, f1, f2, f3, f0});
  const Rgb edge = widget_scale(colour, 0.6f);
  // The four joining edges come first, then the back outline, and the front outline last so it
  // stays on top.
  stroke(g, edge, {f0, b0});
  stroke(g, edge, {f1, b1});
  stroke(g, edge, {f2, b2});
  stroke(g, edge, {f3, b3});
  stroke(g, colour, {b0, b1, b2, b3, b0});
  stroke(g, colour, {f0, f1, f2, f3, f0});
  return g;
}

WidgetGeometry build_tooltip_widget(float x, float y, float w, float h, Rgb colour,
                                    Rgb background) {
  WidgetGeometry g;
  // The corner cut is at most 6 px, and less for a box under 12 px across or high.
  const float c = std::min({w / 2, 6.0f, h / 2});
  const float bottom = y + h;
  fill(g, background, widget_chamfer(x, y, w, h, c));
  // The pointer hangs below the bottom edge from x + 12 to x + 22 with its tip at (x + 14, bottom
  // + 8). It is filled with the background so it joins the box; the stroke below outlines only its
  // two slanted sides.
  fill(g, background, {{x + 12, bottom}, {x + 22, bottom}, {x + 14, bottom + 8}, {x + 12, bottom}});
  stroke(g, colour, widget_chamfer(x, y, w, h, c));
  stroke(g, colour, {{x + 12, bottom}, {x + 14, bottom + 8}, {x + 22, bottom}});
  return g;
}

WidgetGeometry build_slot_grid(float x, float y, std::int64_t cols, std::int64_t rows, float size,
                               std::optional<std::int32_t> selected, Rgb colour, Rgb track,
                               WidgetView view) {
  WidgetGeometry g;
  const std::int64_t nc = std::clamp<std::int64_t>(cols, 0, kMaxWidgetCount);
  const std::int64_t nr = std::clamp<std::int64_t>(rows, 0, kMaxWidgetCount);
  // A slot's box is the product of its column's and its row's spans, so the
  // slots off the frame are skipped a whole row or column at a time.
  const float step = size + 4;
  // reaching returns the indices along one axis whose span [a, a + size] can reach the view.
  auto reaching = [&](float origin, std::int64_t count, bool across) {
    std::vector<std::int64_t> out;
    for (std::int64_t k = 0; k < count; ++k) {
      const float a = origin + static_cast<float>(k) * step;
      if (across ? view.reaches_x({a, a + size}) : view.reaches_y({a, a + size})) out.push_back(k);
    }
    return out;
  };
  const std::vector<std::int64_t> columns = reaching(x, nc, true);
  // With no visible column nothing can be drawn, so the rows are not scanned at all.
  if (columns.empty()) return g;
  for (std::int64_t j : reaching(y, nr, false)) {
    for (std::int64_t k : columns) {
      Contour r = widget_rect(x + static_cast<float>(k) * step, y + static_cast<float>(j) * step,
                              size, size);
      // selected is a row-major index using the clamped column count. Example: nc 5 and selected 7
      // mark row 1, column 2.
      if (selected && j * nc + k == *selected) {
        // The selected slot gets a dim fill and a full-colour outline: r is copied into the fill
        // and then moved into the stroke.
        fill(g, widget_scale(colour, 0.3f), r);
        stroke(g, colour, std::move(r));
      } else {
        stroke(g, track, std::move(r));
      }
    }
  }
  return g;
}

WidgetGeometry build_vignette(float strength, int width, int height, Rgb colour) {
  WidgetGeometry g;
  // NaN gives 0, and anything else is clamped to 0..1.
  const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
  // There are 1 to 11 rings. Example: s 0.5 gives n = 6.
  const int n = static_cast<int>(10 * s + 1);
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  for (int i = 0; i < n; ++i) {
    // Each ring is inset 3 px further and fades from s toward s/n. With s 0.5 and n 6, ring 0 has
    // k 0.5 at inset 0, and ring 5 has k about 0.083 at inset 15.
    const float t = 3.0f * static_cast<float>(i);
    const float k = (1 - static_cast<float>(i) / static_cast<float>(n)) * s;
    stroke(g, widget_scale(colour, k),
           widget_rect(t, t, std::max(W - 2 * t, 0.0f), std::max(H - 2 * t, 0.0f)));
  }
  return g;
}

WidgetGeometry build_scanlines(float x, float y, float w, float h, std::int64_t lines, Rgb colour,
                               WidgetView view) {
  WidgetGeometry g;
  // The lower bound of 1 means a count of 0 or below still draws one line at y.
  const std::int64_t n = std::clamp<std::int64_t>(lines, 1, kMaxWidgetCount);
  // Every line spans the same columns, so the horizontal test is done once for all of them.
  if (!view.reaches_x({x, x + w})) return g;
  for (std::int64_t i = 0; i < n; ++i) {
    // Lines fall at steps of h/n from y, so the last is at y + h(n-1)/n, not at y + h. Example: n
    // 4, h 100 gives 0, 25, 50, 75.
    const float ly = y + static_cast<float>(i) * h / static_cast<float>(n);
    if (!view.reaches_y({ly})) continue;
    stroke(g, colour, {{x, ly}, {x + w, ly}});
  }
  return g;
}

std::vector<WidgetSegment> build_bevel_frame(float x, float y, float w, float h, float bevel) {
  const Contour c = widget_chamfer(x, y, w, h, std::min({bevel, w / 2, h / 2}));
  std::vector<WidgetSegment> out;
  // The nine chamfer points give eight segments, one for each pair of consecutive points.
  for (std::size_t i = 1; i < c.size(); ++i) out.push_back({c[i - 1], c[i]});
  return out;
}

std::vector<WidgetSegment> build_frame_widget(float x, float y, float w, float h, float leg) {
  // Each corner gets two legs of length r along its two edges, eight segments in all. r is clamped
  // to half the box so legs from opposite corners never overlap.
  const float r = std::min({leg, w / 2, h / 2});
  return {
      {{{x, y}, {x + r, y}}},
      {{{x, y}, {x, y + r}}},
      {{{x + w, y}, {x + w - r, y}}},
      {{{x + w, y}, {x + w, y + r}}},
      {{{x, y + h}, {x + r, y + h}}},
      {{{x, y + h}, {x, y + h - r}}},
      {{{x + w, y + h}, {x + w - r, y + h}}},
      {{{x + w, y + h}, {x + w, y + h - r}}},
  };
}

}  // namespace kest::gfx
