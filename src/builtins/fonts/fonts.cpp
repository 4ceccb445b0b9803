// Vector-font builtins: loading TrueType/OpenType fonts, drawing text stroked
// or filled straight into the frame buffer or as 3-D line outlines in the
// frame's draw list, measuring it and reading glyph outlines as numbers.
// The loaded fonts and the text antialiasing switch are this family's own
// state (font_service.hpp); a script holds a font by its index.
#include <vector>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/fonts/font_service.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/font_registry.hpp"
#include "gfx/text_draw.hpp"
#include "gfx/text_metrics.hpp"

namespace kest::builtins {
namespace {

// Argument 0 is the path and argument 1 an optional weight (0 when absent); the path goes to
// load_font_into with the interpreter's base directory, and the number it returns is the script's
// font handle.
CallResult font_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = arg_display_or_default(args, 0, "");
  NumberArgs a(args);
  double weight = a.number(1, 0);
  if (a.failed()) return a.take_failure();
  return Value::number(gfx::load_font_into(font_service(in).fonts, path, weight, in.base_dir));
}

// `font_text` (stroked outlines) and `font_text_fill` (filled glyphs).
template <bool Fill>
CallResult font_text(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Arguments are the font handle, x, y, size (16 when absent) and then the text at index 4; every
  // number is checked before the text is read.
  NumberArgs a(args);
  double handle = a.number(0, 0);
  float x = a.f32(1, 0), y = a.f32(2, 0), size = a.f32(3, 16);
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 4, "");
  FontService& service = font_service(in);
  gfx::VFont* font = service.fonts.find(handle);
  // An unknown handle or a size that is not above zero draws nothing and is not an error; NaN
  // lands here too, because !(size > 0) is true for it.
  if (font == nullptr || !(size > 0)) return Value::unit();
  auto state = window_cell(in).borrow_mut();
  const gfx::DrawState& st = state->draw;
  gfx::Canvas canvas = gfx::whole_frame(state->frame);
  if constexpr (Fill) {
    // The antialias switch comes from the font service, and blend mode 1 of the draw state is
    // passed on as a true flag; any other blend value passes false.
    gfx::fill_text(canvas, *font, text, x, y, size, st.colour, service.antialias, st.blend == 1);
  } else {
    gfx::stroke_text(canvas, *font, text, x, y, size, st.colour, service.antialias, st.blend == 1);
  }
  return Value::unit();
}

// Argument layout: handle, origin x/y/z at 1-3, right vector at 4-6 (default 1,0,0), up vector at
// 7-9 (default 0,1,0), size at 10 (default 1), text at 11, and hatch at 12, after the text.
CallResult font_text_3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, 0);
  gfx::Point3 origin{a.f32(1, 0), a.f32(2, 0), a.f32(3, 0)};
  gfx::Point3 right{a.f32(4, 1), a.f32(5, 0), a.f32(6, 0)};
  gfx::Point3 up{a.f32(7, 0), a.f32(8, 1), a.f32(9, 0)};
  float size = a.f32(10, 1);
  std::int32_t hatch = a.i32(12, 0);
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 11, "");
  gfx::VFont* font = font_service(in).fonts.find(handle);
  // The same silent no-op as the 2-D text, for an unknown font or a size that is not positive.
  if (font == nullptr || !(size > 0)) return Value::unit();
  // The geometry comes from the font alone; the window is borrowed only to push it.
  std::vector<gfx::Segment3> segments =
      gfx::text_3d_segments(*font, text, origin, right, up, size, hatch);
  auto state = window_cell(in).borrow_mut();
  // The segments join the frame's draw list with the current camera and draw colour instead of
  // being written into the frame buffer.
  gfx::push_text_3d(state->draw_list, state->camera, state->draw.colour, segments);
  return Value::unit();
}

// The arguments are handle, size (16 when absent) and text; unlike drawing, this does not check
// that the size is positive.
CallResult font_width(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, 0);
  float size = a.f32(1, 16);
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 2, "");
  gfx::VFont* font = font_service(in).fonts.find(handle);
  if (font == nullptr) return Value::number(0);
  return Value::number(static_cast<double>(gfx::text_width(*font, text, size)));
}

// Only one code point of the text is measured, the one first_code_point_or_space picks, and the
// advance takes no size argument.
CallResult font_advance(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, 0);
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 1, "");
  gfx::VFont* font = font_service(in).fonts.find(handle);
  if (font == nullptr) return Value::number(0);
  return Value::number(
      static_cast<double>(gfx::glyph_advance(*font, gfx::first_code_point_or_space(text))));
}

CallResult font_glyph_outline(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, 0);
  // The tolerance is passed on only when argument 2 is present; when it is absent, nullptr goes to
  // outline_tolerance, so the default is chosen there.
  double tolerance = 0;
  bool given = a.present(2);
  if (given) tolerance = a.number(2, 0.01);
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 1, "");
  gfx::VFont* font = font_service(in).fonts.find(handle);
  // An unknown font yields an empty list, not an error.
  if (font == nullptr) return Value::list(ValueList{});
  ValueList contours;
  // Each inner vector becomes one nested list of numbers, in the order glyph_outline_numbers gives
  // them.
  for (const std::vector<double>& numbers : gfx::glyph_outline_numbers(
           *font, text, gfx::outline_tolerance(given ? &tolerance : nullptr))) {
    ValueList items;
    items.reserve(numbers.size());
    for (double v : numbers) items.push_back(Value::number(v));
    contours.push_back(Value::list(std::move(items)));
  }
  return Value::list(std::move(contours));
}

CallResult set_font_antialias(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double on = a.number(0, 1);
  if (a.failed()) return a.take_failure();
  // With no argument the default 1 turns antialiasing on; the cut at 0.5 means 0.4 is off, 0.6 is
  // on and NaN is off.
  font_service(in).antialias = on > 0.5;
  return Value::unit();
}

CallResult get_font_antialias(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::boolean(font_service(in).antialias);
}

// clang-format off
constexpr BuiltinEntry kFontBuiltins[] = {
    {BuiltinId::font_advance, font_advance},
    {BuiltinId::font_glyph_outline, font_glyph_outline},
    {BuiltinId::font_load, font_load},
    {BuiltinId::font_text, font_text<false>},
    {BuiltinId::font_text_3d, font_text_3d},
    {BuiltinId::font_text_fill, font_text<true>},
    {BuiltinId::font_width, font_width},
    {BuiltinId::get_font_antialias, get_font_antialias},
    {BuiltinId::set_font_antialias, set_font_antialias},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> fonts_builtins() { return kFontBuiltins; }

}  // namespace kest::builtins
