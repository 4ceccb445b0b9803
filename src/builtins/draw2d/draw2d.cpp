// 2-D drawing primitive builtins. Each draws at once into the frame buffer in
// the current colour, reading the blend mode, the alpha and the switches of
// the drawing state; all arguments are read before the window state is
// borrowed. Without a window the frame buffer is empty and nothing is drawn.
#include <optional>
#include <vector>

#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/canvas.hpp"
#include "gfx/contours.hpp"
#include "gfx/gradients.hpp"
#include "gfx/lines.hpp"
#include "gfx/raster.hpp"
#include "gfx/shapes2d.hpp"
#include "host/workers.hpp"

namespace kest::builtins {
namespace {

// A full turn in radians as a float: the default end angle of draw_arc and the sweep of
// anti-aliased circles.
constexpr float kFullTurn = 6.2831855f;

// Fills of at least this many pixels are shared out in row bands.
constexpr float kBandedFillArea = 64.0f * 1024.0f;

CallResult draw_pixel(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Pixel coordinates are integers; set_pixel is given only the colour, with no blend flag.
  std::int32_t x = a.i32(0, 0), y = a.i32(1, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::set_pixel(gfx::whole_frame(state->frame), x, y, state->draw.colour);
  return Value::unit();
}

// Blends only with anti-aliasing on; otherwise the colour overwrites.
CallResult draw_line(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x0 = a.f32(0, 0), y0 = a.f32(1, 0), x1 = a.f32(2, 0), y1 = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  const gfx::DrawState& st = state->draw;
  gfx::Canvas canvas = gfx::whole_frame(state->frame);
  if (st.antialias) {
    // The anti-aliased line is told to draw additively only for blend mode 1.
    gfx::draw_line_aa(canvas, st.colour, st.blend == 1, x0, y0, x1, y1);
  } else {
    // The plain line takes neither blend nor alpha flags.
    gfx::raster_line_2d(canvas, st.colour, x0, y0, x1, y1);
  }
  return Value::unit();
}

CallResult draw_circle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The radius defaults to 10; centre and radius are integers, converted to floats only for the
  // anti-aliased path.
  std::int32_t cx = a.i32(0, 0), cy = a.i32(1, 0), r = a.i32(2, 10);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  const gfx::DrawState& st = state->draw;
  gfx::Canvas canvas = gfx::whole_frame(state->frame);
  if (st.antialias) {
    // With anti-aliasing the circle is a closed polyline of circle_segments(r) segments over a
    // full turn, additive only when blend is 1.
    gfx::raster_arc_polyline(canvas, st.colour, true, static_cast<float>(cx),
                             static_cast<float>(cy), static_cast<float>(r), 0.0f, kFullTurn,
                             st.blend == 1, gfx::circle_segments(r));
  } else {
    // The plain outline blends for any non-zero mode, unlike the anti-aliased path, which tests
    // for mode 1.
    gfx::raster_circle_outline(canvas, cx, cy, r, st.colour, st.blend != 0);
  }
  return Value::unit();
}

CallResult draw_filled_circle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::int32_t cx = a.i32(0, 0), cy = a.i32(1, 0), r = a.i32(2, 10);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  // fill_disc has no anti-aliased path; any non-zero blend mode counts as blending.
  gfx::fill_disc(gfx::whole_frame(state->frame), cx, cy, r, state->draw.colour,
                 state->draw.blend != 0);
  return Value::unit();
}

CallResult draw_arc(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), r = a.f32(2, 10);
  float start = a.f32(3, 0), end = a.f32(4, kFullTurn);
  std::optional<double> given;
  // given stays empty when the segment argument is absent, leaving arc_segments to choose a count
  // from start, end and r.
  if (a.present(5)) given = a.number(5, 0);
  if (a.failed()) return a.take_failure();
  std::uint32_t segments = gfx::arc_segments(start, end, r, given);
  auto state = window_cell(in).borrow_mut();
  const gfx::DrawState& st = state->draw;
  // Whether the arc is anti-aliased follows the drawing state; additive drawing again needs blend
  // mode 1.
  gfx::raster_arc_polyline(gfx::whole_frame(state->frame), st.colour, st.antialias, cx, cy, r,
                           start, end, st.blend == 1, segments);
  return Value::unit();
}

CallResult draw_triangle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float p[6];
  // Six floats x0, y0, x1, y1, x2, y2, each defaulting to 0; fill_triangle_2d receives no blend or
  // anti-alias flag.
  for (std::size_t i = 0; i < 6; ++i) p[i] = a.f32(i, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::fill_triangle_2d(gfx::whole_frame(state->frame), state->draw.colour, p[0], p[1], p[2], p[3],
                        p[4], p[5]);
  return Value::unit();
}

// One closed contour from a flat list of coordinates; items that are not
// numbers count as 0, a last unpaired item is ignored, and fewer than two
// points draw nothing.
CallResult draw_poly(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // A missing or non-list first argument draws nothing and is not an error.
  if (args.empty() || !args[0].is_list()) return Value::unit();
  const ValueList& items = args[0].items();
  auto coordinate = [](const Value& v) {
    double d = 0;
    // to_number's failure is dropped and 0 used, so [1, "a", 3, 4] gives the points (1, 0) and (3,
    // 4).
    if (to_number(v, d)) d = 0;
    return static_cast<float>(d);
  };
  gfx::Contour contour;
  contour.reserve(items.size() / 2 + 1);
  // Points stop at the last full pair: 5 items give 2 points and item 4 is unused.
  for (std::size_t k = 0; 2 * k + 1 < items.size(); ++k) {
    contour.push_back({coordinate(items[2 * k]), coordinate(items[2 * k + 1])});
  }
  if (contour.size() < 2) return Value::unit();
  gfx::Point2 first = contour.front();
  gfx::Point2 last = contour.back();
  // Closes the contour by repeating its first point unless it already ends there, so a list given
  // closed is not doubled.
  if (last.x != first.x || last.y != first.y) contour.push_back(first);
  auto state = window_cell(in).borrow_mut();
  // Additive only for blend mode 1; the contour is moved into a list of one contour.
  gfx::fill_contours(gfx::whole_frame(state->frame), state->draw.colour, state->draw.blend == 1,
                     {std::move(contour)});
  return Value::unit();
}

// Runs a fill on the whole frame, in row bands on the worker pool when its
// area is large (the pixels are the same either way).
template <class Fill>
void fill_maybe_banded(gfx::FrameBuffer& frame, float area, const Fill& fill) {
  gfx::Canvas canvas = gfx::whole_frame(frame);
  // 64 * 1024 = 65536 pixels, a 256 by 256 area, is the smallest banded fill.
  if (area >= kBandedFillArea) {
    // draw_in_bands spreads fill over the shared worker pool instead of running it once on the
    // whole canvas.
    gfx::draw_in_bands(canvas, host::shared_workers(), fill);
  } else {
    fill(canvas);
  }
}

CallResult grad_rect(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), w = a.f32(2, 0), h = a.f32(3, 0);
  // The first colour defaults to white and the second to black, each channel read through
  // channel().
  gfx::Rgb first = gfx::pack_rgb(a.channel(4, 255), a.channel(5, 255), a.channel(6, 255));
  gfx::Rgb second = gfx::pack_rgb(a.channel(7, 0), a.channel(8, 0), a.channel(9, 0));
  // The direction argument is read as a byte defaulting to 1; any non-zero byte means vertical.
  bool vertical = a.byte(10, 1) != 0;
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  const gfx::DrawState& st = state->draw;
  // Zero or negative width or height count as area 0 and are never banded; 300 by 300 = 90000 is
  // banded.
  float area = w > 0 && h > 0 ? w * h : 0.0f;
  // The lambda reads st by reference, so the window borrow is held for the whole fill, banded or
  // not.
  fill_maybe_banded(state->frame, area, [&](const gfx::Canvas& canvas) {
    gfx::fill_gradient_rect(canvas, st.gradient_blend(), x, y, w, h, st.oklab_gradients, first,
                            second, vertical);
  });
  return Value::unit();
}

CallResult grad_triangle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float xs[3], ys[3];
  gfx::Rgb colours[3];
  for (std::size_t k = 0; k < 3; ++k) {
    // Each vertex takes five arguments x, y, r, g, b, so vertex 2 starts at index 10.
    std::size_t base = 5 * k;
    xs[k] = a.f32(base, 0);
    ys[k] = a.f32(base + 1, 0);
    colours[k] =
        gfx::pack_rgb(a.channel(base + 2, 255), a.channel(base + 3, 255), a.channel(base + 4, 255));
  }
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  const gfx::DrawState& st = state->draw;
  // Gradient triangles always fill in one pass, never in bands, whatever their size.
  gfx::fill_gradient_triangle(gfx::whole_frame(state->frame), st.gradient_blend(), xs[0], ys[0],
                              xs[1], ys[1], xs[2], ys[2], st.oklab_gradients, colours[0],
                              colours[1], colours[2]);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kDraw2dBuiltins[] = {
    {BuiltinId::draw_arc, draw_arc},
    {BuiltinId::draw_circle, draw_circle},
    {BuiltinId::draw_filled_circle, draw_filled_circle},
    {BuiltinId::draw_line, draw_line},
    {BuiltinId::draw_pixel, draw_pixel},
    {BuiltinId::draw_poly, draw_poly},
    {BuiltinId::draw_triangle, draw_triangle},
    {BuiltinId::grad_rect, grad_rect},
    {BuiltinId::grad_triangle, grad_triangle},
};
// clang-format on

}  // namespace

// The family's table is handed out as a span over the static array.
std::span<const BuiltinEntry> draw2d_builtins() { return kDraw2dBuiltins; }

}  // namespace kest::builtins
