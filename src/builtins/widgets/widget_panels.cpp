// Panels and overlays: display widgets that return Unit. `ui_bevel` and
// `ui_frame` draw plain one-pixel lines in the current drawing colour.
#include <optional>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/widgets/widget_draw.hpp"
#include "builtins/widgets/widget_state.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/lines.hpp"
#include "gfx/numeric.hpp"
#include "gfx/widget_panels.hpp"

namespace kest::builtins {
namespace {

// Only main, track, alert and background are used here. Slots 1 and 4 go unread.
enum Slot : std::size_t { kMain = 0, kTrack = 2, kAlert = 3, kBackground = 5 };

// Panels display only: they draw and return Unit without reading the mouse.
CallResult drawn(Interpreter& in, gfx::WidgetGeometry g) {
  draw_widget_geometry(in, g);
  return Value::unit();
}

// Corner defaults to 12 and the colour starts at argument 5. The panel is drawn against the
// background slot.
CallResult ui_panel(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 200), h = a.f32(3, 120);
  float corner = a.f32(4, 12);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_panel_widget(x, y, w, h, corner, read_rgb_args(args, 5, th[kMain]),
                                           th[kBackground]));
}

// Like ui_panel, but the fifth number is a depth (default 14).
CallResult ui_panel3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 200), h = a.f32(3, 120);
  float depth = a.f32(4, 14);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_panel3d_widget(x, y, w, h, depth, read_rgb_args(args, 5, th[kMain]),
                                             th[kBackground]));
}

// A 120 x 28 box, with its colour from argument 4 over the background slot.
CallResult ui_tooltip(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 120), h = a.f32(3, 28);
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_tooltip_widget(x, y, w, h, read_rgb_args(args, 4, th[kMain]),
                                             th[kBackground]));
}

CallResult ui_slotgrid(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0);
  // Columns default to 4 and rows to 1. Both go through clamp_widget_count before sizing the grid.
  std::int64_t cols = gfx::clamp_widget_count(a.number(2, 4));
  std::int64_t rows = gfx::clamp_widget_count(a.number(3, 1));
  float size = a.f32(4, 36);
  std::optional<std::int32_t> selected;
  // The selection is set only when a sixth argument exists, so leaving it out means no slot is
  // selected, while passing 0 selects the first slot.
  if (args.size() > 5) selected = gfx::to_i32(a.number(5, 0));
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(
      in, gfx::build_slot_grid(x, y, cols, rows, size, selected, read_rgb_args(args, 6, th[kMain]),
                               th[kTrack], widget_view(in)));
}

// Strength is argument 0 (default 0.5) and the colour starts at argument 1, falling back to alert.
CallResult ui_vignette(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float strength = a.f32(0, 0.5);
  if (a.failed()) return a.take_failure();
  int width = 0, height = 0;
  {
    auto state = window_cell(in).borrow();
    width = state->frame.width;
    height = state->frame.height;
  }
  const auto& th = widget_theme(in);
  return drawn(in,
               gfx::build_vignette(strength, width, height, read_rgb_args(args, 1, th[kAlert])));
}

CallResult ui_scanlines(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 200), h = a.f32(3, 120);
  // The line count defaults to 24 and is clamped. The colour falls back to the track slot.
  std::int64_t lines = gfx::clamp_widget_count(a.number(4, 24));
  if (a.failed()) return a.take_failure();
  const auto& th = widget_theme(in);
  return drawn(in, gfx::build_scanlines(x, y, w, h, lines, read_rgb_args(args, 5, th[kTrack]),
                                        widget_view(in)));
}

// Segments in the current drawing colour, one pixel, no blending.
CallResult draw_segments(Interpreter& in, const std::vector<gfx::WidgetSegment>& segments) {
  // The exclusive borrow lasts through the whole loop, so every segment goes into the same frame
  // with the colour as it stood at the start.
  auto state = window_cell(in).borrow_mut();
  gfx::Canvas canvas = gfx::whole_frame(state->frame);
  for (const gfx::WidgetSegment& s : segments) {
    gfx::raster_line_2d(canvas, state->draw.colour, s[0].x, s[0].y, s[1].x, s[1].y);
  }
  return Value::unit();
}

// One arm serves both outline builtins. kBuild is the shape builder, and kFifth is the default for
// the fifth number: 10 for the bevel and 14 for the frame.
template <std::vector<gfx::WidgetSegment> (*kBuild)(float, float, float, float, float), int kFifth>
CallResult outline_widget(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Width and height default to 0 here, unlike the panels' 200 x 120.
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 0), h = a.f32(3, 0);
  float fifth = a.f32(4, kFifth);
  if (a.failed()) return a.take_failure();
  // The segments are built before the borrow is taken, and only after the argument check has
  // passed.
  return draw_segments(in, kBuild(x, y, w, h, fifth));
}

// clang-format off
constexpr BuiltinEntry kPanelBuiltins[] = {
    {BuiltinId::ui_bevel, outline_widget<gfx::build_bevel_frame, 10>},
    {BuiltinId::ui_frame, outline_widget<gfx::build_frame_widget, 14>},
    {BuiltinId::ui_panel, ui_panel},
    {BuiltinId::ui_panel3d, ui_panel3d},
    {BuiltinId::ui_scanlines, ui_scanlines},
    {BuiltinId::ui_slotgrid, ui_slotgrid},
    {BuiltinId::ui_tooltip, ui_tooltip},
    {BuiltinId::ui_vignette, ui_vignette},
};
// clang-format on

}  // namespace

// Exposes this file's rows to widgets_builtins.
std::span<const BuiltinEntry> widget_panel_builtins() { return kPanelBuiltins; }

}  // namespace kest::builtins
