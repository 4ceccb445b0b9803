// `ui_text`: a label in the built-in stroke font, drawn as plain one-pixel
// lines in the current drawing colour.
#include <string>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/lines.hpp"
#include "gfx/widget_text.hpp"

namespace kest::builtins {
namespace {

// Cells are 0.62 x size wide and size high, 0.24 x size apart.
CallResult ui_text(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), size = a.f32(2, 16);
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 3, "");
  std::vector<gfx::StrokeSegment> segments =
      gfx::build_stroke_text(text, x, y, 0.62f * size, size, 0.24f * size);
  auto state = window_cell(in).borrow_mut();
  gfx::Canvas canvas = gfx::whole_frame(state->frame);
  for (const gfx::StrokeSegment& s : segments) {
    gfx::raster_line_2d(canvas, state->draw.colour, s.x0, s.y0, s.x1, s.y1);
  }
  return Value::unit();
}

constexpr BuiltinEntry kTextBuiltins[] = {
    {BuiltinId::ui_text, ui_text},
};

}  // namespace

std::span<const BuiltinEntry> widget_text_builtins() { return kTextBuiltins; }

}  // namespace kest::builtins
