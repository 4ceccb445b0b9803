// Interactive controls: the shapes of buttons, check boxes, toggles, sliders,
// steppers, tab strips and directional pads in a given state. What the mouse
// did is decided by the caller.
#pragma once

#include <cstdint>

#include "gfx/widget_geometry.hpp"

namespace kest::gfx {

// The closed rectangle x <= mx <= x + w, y <= my <= y + h (false for NaN).
bool widget_hit(float mx, float my, float x, float y, float w, float h);

WidgetGeometry build_button_widget(float x, float y, float w, float h, bool hover, bool pressed,
                                   Rgb colour);
WidgetGeometry build_checkbox_widget(float x, float y, float size, bool ticked, bool hover,
                                     Rgb colour, Rgb frame);
WidgetGeometry build_toggle_widget(float x, float y, float w, float h, bool on, Rgb colour,
                                   Rgb off);
WidgetGeometry build_slider_widget(float x, float y, float w, float t, bool hover, Rgb colour,
                                   Rgb track);
WidgetGeometry build_stepper_widget(float x, float y, float w, float h, bool minus_hover,
                                    bool plus_hover, Rgb colour, Rgb track);
// hovered and selected may be -1 (none); count is clamped to 1 .. kMaxWidgetCount.
WidgetGeometry build_tabs_widget(float x, float y, float w, float h, std::int64_t count,
                                 std::int64_t selected, std::int64_t hovered, Rgb colour,
                                 Rgb track);
// The hovered tab for a mouse at (mx, my), or -1.
std::int64_t hovered_tab(float mx, float my, float x, float y, float w, float h,
                         std::int64_t count);
// 0 none, 1 up, 2 right, 3 down, 4 left for a held button at (mx, my).
int dpad_direction(float mx, float my, float cx, float cy, float r);
WidgetGeometry build_dpad_widget(float cx, float cy, float r, int direction, Rgb colour, Rgb track);

}  // namespace kest::gfx
