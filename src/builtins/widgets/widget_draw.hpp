// Drawing a widget's shapes into the window's frame buffer.
#pragma once

#include "gfx/widget_geometry.hpp"
#include "runtime/interpreter.hpp"

namespace kest::builtins {

// Draws under an exclusive borrow of the window state (additive when the 2-D
// blend mode is 1), then frees the shapes.
void draw_widget_geometry(Interpreter& in, gfx::WidgetGeometry& geometry);

}  // namespace kest::builtins
