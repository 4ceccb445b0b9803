// Dials and scopes: round gauges, a heading strip, a reticle and bracket frames.
#pragma once

#include "gfx/widget_geometry.hpp"

namespace kest::gfx {

// value / max, clamped to 0..1, sets the needle and arc over a 270-degree sweep.
WidgetGeometry build_gauge_widget(float cx, float cy, float r, float value, float max, Rgb needle,
                                  Rgb arc, Rgb track);
WidgetGeometry build_ring_gauge(float cx, float cy, float r, float value, float max, Rgb colour,
                                Rgb track);
WidgetGeometry build_gauge3d_widget(float cx, float cy, float r, float value, float max, float spin,
                                    Rgb colour, Rgb track);
// sweep is in radians.
WidgetGeometry build_radar_widget(float cx, float cy, float r, float sweep, Rgb blip,
                                  Rgb sweep_colour, Rgb rings);
// tilt and sweep are in radians; tilt 0 flattens the rings.
WidgetGeometry build_radar3d_widget(float cx, float cy, float r, float tilt, float sweep,
                                    Rgb sweep_colour, Rgb rings);
// heading is in degrees; the strip shows 90 of them.
WidgetGeometry build_compass_widget(float x, float y, float w, float h, float heading, Rgb colour,
                                    Rgb minor);
// Larger spread widens the arc gaps and pushes the ticks outward.
WidgetGeometry build_reticle_widget(float cx, float cy, float r, float spread, Rgb colour);
// lock runs 0..1, drawing the brackets in and toward locked.
WidgetGeometry build_target_frame(float x, float y, float w, float h, float lock, Rgb colour,
                                  Rgb locked);
WidgetGeometry build_minimap_widget(float x, float y, float w, float h, Rgb colour, Rgb background);

}  // namespace kest::gfx
