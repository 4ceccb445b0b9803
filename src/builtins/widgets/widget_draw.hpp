// Drawing a widget's shapes into the window's frame buffer.
#pragma once

#include "gfx/widget_geometry.hpp"
#include "runtime/interpreter.hpp"

namespace kest::builtins {

// Draws under an exclusive borrow of the window state (additive when the 2-D
// blend mode is 1), then frees the shapes.
void draw_widget_geometry(Interpreter& in, gfx::WidgetGeometry& geometry);

// The frame that draw_widget_geometry draws into (0 x 0 without a window).
gfx::WidgetView widget_view(Interpreter& in);

}  // namespace kest::builtins
