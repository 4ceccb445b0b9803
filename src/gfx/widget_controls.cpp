// Interactive controls built as widget shapes.
#include "gfx/widget_controls.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/widget_bars.hpp"
#include "gfx/widget_panels.hpp"

namespace kest::gfx {
namespace {

void fill(WidgetGeometry& g, Rgb c, Contour pts) { g.fills.push_back({c, std::move(pts)}); }
void stroke(WidgetGeometry& g, Rgb c, Contour pts) { g.strokes.push_back({c, std::move(pts)}); }
// widget_mix at 0.5 averages the two colours per component.
Rgb midpoint(Rgb a, Rgb b) { return widget_mix(b, a, 0.5f); }

}  // namespace

bool widget_hit(float mx, float my, float x, float y, float w, float h) {
  // Both edges are inclusive, so a point on the right or bottom edge hits.
  return x <= mx && mx <= x + w && y <= my && my <= y + h;
}

WidgetGeometry build_button_widget(float x, float y, float w, float h, bool hover, bool pressed,
                                   Rgb colour) {
  WidgetGeometry g;
  // The corner cut is at most 8 and at most half of either side, so small buttons stay valid.
  const float c = std::min({w * 0.5f, 8.0f, h * 0.5f});
  // Pressed takes priority over hover.
  const float k = pressed ? 0.55f : hover ? 0.3f : 0.12f;
  fill(g, widget_scale(colour, k), widget_chamfer(x, y, w, h, c));
  stroke(g, hover ? widget_lighten(colour, 0.4f) : colour, widget_chamfer(x, y, w, h, c));
  return g;
}

WidgetGeometry build_checkbox_widget(float x, float y, float size, bool ticked, bool hover,
                                     Rgb colour, Rgb frame) {
  WidgetGeometry g;
  // Hover swaps the frame colour for colour lightened 40%.
  stroke(g, hover ? widget_lighten(colour, 0.4f) : frame, widget_rect(x, y, size, size));
  if (ticked) {
    // The tick is placed by fractions of size, so it scales with the box.
    stroke(g, colour,
           {{x + 0.22f * size, y + 0.55f * size},
            {x + 0.42f * size, y + 0.75f * size},
            {x + 0.8f * size, y + 0.25f * size}});
  }
  return g;
}

WidgetGeometry build_toggle_widget(float x, float y, float w, float h, bool on, Rgb colour,
                                   Rgb off) {
  WidgetGeometry g;
  const float R = h * 0.5f;
  const Rgb k = on ? colour : off;
  // A left half circle from 90 to 270 degrees joins a right one from 270 to 450; repeating the
  // first point closes the outline.
  Contour capsule = widget_arc(x + R, y + R, R, 90, 270, 12);
  Contour right = widget_arc(x + w - R, y + R, R, 270, 450, 12);
  capsule.insert(capsule.end(), right.begin(), right.end());
  capsule.push_back(capsule.front());
  stroke(g, k, std::move(capsule));
  // The knob sits in the right end cap when on, the left when off, 2 units inside the outline.
  const float kx = on ? x + w - R : x + R;
  fill(g, k, widget_arc(kx, y + R, R - 2, 0, 360, 16));
  return g;
}

WidgetGeometry build_slider_widget(float x, float y, float w, float t, bool hover, Rgb colour,
                                   Rgb track) {
  WidgetGeometry g;
  stroke(g, track, {{x, y}, {x + w, y}});
  stroke(g, colour, {{x, y}, {x + w * t, y}});
  // t is the fraction along the track: w = 200 and t = 0.5 put the knob at x + 100.
  Contour ring = widget_arc(x + w * t, y, hover ? 8.0f : 6.0f, 0, 360, 16);
  // The fill takes a copy of ring before the outline takes it by move.
  fill(g, colour, ring);
  stroke(g, widget_lighten(colour, 0.5f), std::move(ring));
  return g;
}

WidgetGeometry build_stepper_widget(float x, float y, float w, float h, bool minus_hover,
                                    bool plus_hover, Rgb colour, Rgb track) {
  WidgetGeometry g;
  // Both buttons are h by h squares, minus at x and plus at px.
  const float c = std::min(h * 0.5f, 5.0f), px = x + w - h;
  fill(g, widget_scale(colour, minus_hover ? 0.4f : 0.12f), widget_chamfer(x, y, h, h, c));
  fill(g, widget_scale(colour, plus_hover ? 0.4f : 0.12f), widget_chamfer(px, y, h, h, c));
  stroke(g, colour, widget_chamfer(x, y, h, h, c));
  stroke(g, colour, {{x + 0.3f * h, y + 0.5f * h}, {x + 0.7f * h, y + 0.5f * h}});
  stroke(g, colour, widget_chamfer(px, y, h, h, c));
  stroke(g, colour, {{px + 0.3f * h, y + 0.5f * h}, {px + 0.7f * h, y + 0.5f * h}});
  stroke(g, colour, {{px + 0.5f * h, y + 0.3f * h}, {px + 0.5f * h, y + 0.7f * h}});
  // The value box lies between the buttons with 2-unit gaps.
  const float bx0 = x + h + 2, bx1 = x + w - h - 2;
  stroke(g, track, {{bx0, y}, {bx1, y}, {bx1, y + h}, {bx0, y + h}, {bx0, y}});
  return g;
}

std::int64_t hovered_tab(float mx, float my, float x, float y, float w, float h,
                         std::int64_t count) {
  if (count < 1 || !widget_hit(mx, my, x, y, w, h)) return -1;
  // w = 300, count = 3 and mx - x = 150 give 1.5, which truncates to tab 1.
  const float i = (mx - x) / (w / static_cast<float>(count));
  // NaN comes from 0/0 when w is 0 and mx equals x; it maps to tab 0.
  if (std::isnan(i) || i <= 0) return 0;
  // mx at the right edge gives i = count, clamped to the last tab.
  if (i >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<std::int64_t>(i);
}

WidgetGeometry build_tabs_widget(float x, float y, float w, float h, std::int64_t count,
                                 std::int64_t selected, std::int64_t hovered, Rgb colour,
                                 Rgb track) {
  WidgetGeometry g;
  const std::int64_t n = std::clamp<std::int64_t>(count, 1, kMaxWidgetCount);
  const float nf = static_cast<float>(n), bottom = y + h;
  for (std::int64_t i = 0; i < n; ++i) {
    // Edges come from i * w / n and (i + 1) * w / n so neighbours share edges exactly.
    const float left = x + static_cast<float>(i) * w / nf;
    const float right = x + static_cast<float>(i + 1) * w / nf;
    // The selected tab is filled and outlined on three sides, open at the bottom; others draw only
    // a bottom line, in the midpoint colour when hovered.
    if (i == selected) {
      fill(g, widget_scale(colour, 0.3f), widget_rect(left, y, right - left, h));
      stroke(g, colour, {{left, bottom}, {left, y}, {right, y}, {right, bottom}});
    } else {
      stroke(g, i == hovered ? midpoint(colour, track) : track, {{left, bottom}, {right, bottom}});
    }
  }
  return g;
}

int dpad_direction(float mx, float my, float cx, float cy, float r) {
  const float dx = mx - cx, dy = my - cy;
  // Points outside the circle, and NaN, give 0.
  if (!(dx * dx + dy * dy <= r * r)) return 0;
  // Horizontal wins only when |dx| > |dy|; ties go vertical.
  if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? 2 : 4;
  return dy > 0 ? 3 : 1;
}

WidgetGeometry build_dpad_widget(float cx, float cy, float r, int direction, Rgb colour,
                                 Rgb track) {
  WidgetGeometry g;
  stroke(g, track, widget_arc(cx, cy, r, 0, 360, 32));
  // dirs[i] is the direction dpad_direction numbers i + 1.
  const Point2 dirs[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const float s = 0.45f * r;
  for (int i = 0; i < 4; ++i) {
    const Point2 d = dirs[i];
    // c lies 0.55 r from the centre and b a further 0.45 r, on the rim; the apex points inward to
    // c - 0.3 s d.
    const Point2 c{cx + 0.55f * r * d.x, cy + 0.55f * r * d.y};
    const Point2 b{c.x + s * d.x, c.y + s * d.y};
    // side is perpendicular to d and sets the half-width of the wedge base at b.
    const Point2 side{0.4f * s * d.y, 0.4f * s * d.x};
    Contour wedge{{b.x + side.x, b.y + side.y},
                  {b.x - side.x, b.y - side.y},
                  {c.x - 0.3f * s * d.x, c.y - 0.3f * s * d.y},
                  {b.x + side.x, b.y + side.y}};
    // The pressed direction is filled and outlined in colour; the fill takes a copy before the
    // outline takes the moved wedge.
    if (direction == i + 1) {
      fill(g, colour, wedge);
      stroke(g, colour, std::move(wedge));
    } else {
      stroke(g, track, std::move(wedge));
    }
  }
  return g;
}

}  // namespace kest::gfx
