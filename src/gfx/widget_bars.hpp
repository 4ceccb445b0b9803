// Bars and meters: the display widgets that show a quantity along a line or
// in cells. Each builder returns the shapes for one frame.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/widget_geometry.hpp"

namespace kest::gfx {

// Shape helpers shared by the widget builders.
Contour widget_rect(float x, float y, float w, float h);
Contour widget_arc(float cx, float cy, float r, float a0_deg, float a1_deg, int n);
// Component arithmetic, truncated and kept to 0..255.
Rgb widget_scale(Rgb c, float k);
Rgb widget_lighten(Rgb c, float k);
Rgb widget_mix(Rgb from, Rgb to, float t);  // from + (to - from) t
inline Rgb dim_color(Rgb c) { return widget_scale(c, 0.5f); }

WidgetGeometry build_bar_widget(float x, float y, float w, float h, float value, float max,
                                Rgb colour, Rgb track);
WidgetGeometry build_progress_widget(float x, float y, float w, float h, float fraction, Rgb colour,
                                     Rgb track);
// Segments and digits that cannot reach the view are left out.
WidgetGeometry build_segment_bar(float x, float y, float w, float h, float value, float max,
                                 std::int64_t segments, Rgb colour, Rgb track, WidgetView view);
WidgetGeometry build_health_bar(float x, float y, float w, float h, float value, float max,
                                float flash, Rgb colour, Rgb alert, Rgb track);
WidgetGeometry build_battery_widget(float x, float y, float w, float h, float value, float max,
                                    Rgb colour, Rgb frame, Rgb low);
WidgetGeometry build_cooldown_widget(float cx, float cy, float r, float fraction, Rgb colour,
                                     Rgb track);
WidgetGeometry build_vu_meter(float x, float y, float w, float h, const std::vector<float>& levels,
                              Rgb colour, Rgb hot);
WidgetGeometry build_sparkline(float x, float y, float w, float h,
                               const std::vector<float>& samples, Rgb colour);
// The lowest `digits` decimal places of |value|, most significant first;
// places past the 20th of a 64-bit value show 0.
WidgetGeometry build_seven_segment_counter(float x, float y, float dw, float dh, std::int64_t value,
                                           std::int64_t digits, Rgb colour, Rgb unlit,
                                           WidgetView view);

}  // namespace kest::gfx
