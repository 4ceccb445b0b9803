// Panels and overlays: background and decoration widgets, and the two
// outline primitives drawn as plain one-pixel segments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/widget_geometry.hpp"

namespace kest::gfx {

// The nine points of a rectangle with its corners cut at 45 degrees by c.
Contour widget_chamfer(float x, float y, float w, float h, float c);

WidgetGeometry build_panel_widget(float x, float y, float w, float h, float corner, Rgb colour,
                                  Rgb background);
WidgetGeometry build_panel3d_widget(float x, float y, float w, float h, float depth, Rgb colour,
                                    Rgb background);
WidgetGeometry build_tooltip_widget(float x, float y, float w, float h, Rgb colour, Rgb background);
// Counts are clamped at kMaxWidgetCount each; only the slots that can reach
// the view are built, so a huge grid costs what it draws.
WidgetGeometry build_slot_grid(float x, float y, std::int64_t cols, std::int64_t rows, float size,
                               std::optional<std::int32_t> selected, Rgb colour, Rgb track,
                               WidgetView view);
WidgetGeometry build_vignette(float strength, int width, int height, Rgb colour);
// At most kMaxWidgetCount lines; only those that can reach the view are built.
WidgetGeometry build_scanlines(float x, float y, float w, float h, std::int64_t lines, Rgb colour,
                               WidgetView view);

using WidgetSegment = std::array<Point2, 2>;
std::vector<WidgetSegment> build_bevel_frame(float x, float y, float w, float h, float bevel);
std::vector<WidgetSegment> build_frame_widget(float x, float y, float w, float h, float leg);

}  // namespace kest::gfx
