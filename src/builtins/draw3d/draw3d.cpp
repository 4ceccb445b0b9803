// 3-D drawing builtins: lit triangles and polygons, fogged and de-duplicated
// lines, screen-space items at a given depth, the soft ground shadows (drawn
// into the frame at once), the additive ground glows, the fog setting and
// mesh baking with its cache. Triangles, polygons, lines and glows go on the
// draw list and become pixels at the next present.
#include <algorithm>
#include <array>
#include <vector>

#include "builtins/draw3d/numbers_entry.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/canvas.hpp"
#include "gfx/fog.hpp"
#include "gfx/glows.hpp"
#include "gfx/gradients.hpp"
#include "gfx/lines_3d.hpp"
#include "gfx/mesh_bake.hpp"
#include "gfx/polygons_3d.hpp"
#include "gfx/raster.hpp"
#include "gfx/triangles_3d.hpp"
#include "host/workers.hpp"

namespace kest::builtins {
namespace {

// Soft fills covering at least this many pixels are shared out in row bands.
constexpr float kBandedFillArea = 64.0f * 1024.0f;

// Bundles the draw colour and flat-shade flag that push_triangle, draw_polygon_3d and draw_baked
// pass to the lit drawing calls, so set_flat_shade changes all three.
gfx::FaceStyle face_style(const WindowState& state) {
  return {state.draw.colour, state.draw.flat_shade};
}

// Reads arguments first, first + 1 and first + 2 as x, y and z, each 0 when missing; a conversion
// failure is recorded in `a`, so callers check a.failed() after all their reads.
gfx::Vec3 read_point(NumberArgs& a, std::size_t first) {
  return {a.f32(first, 0), a.f32(first + 1, 0), a.f32(first + 2, 0)};
}

// Three points from nine coordinates, coordinate(0) .. coordinate(8), each
// narrowed as the number reader narrows it, without its bookkeeping.
template <typename Coordinate>
void triangle_points(Coordinate coordinate, gfx::Vec3 (&p)[3]) {
  auto f = [&](std::size_t i) { return static_cast<float>(coordinate(i)); };
  // Point k takes coordinates 3k to 3k + 2, so p[1] is built from coordinates 3, 4 and 5.
  for (std::size_t k = 0; k < 3; ++k) p[k] = {f(3 * k), f(3 * k + 1), f(3 * k + 2)};
}

// The nine coordinates when all nine are given as numbers (the usual call).
bool read_plain_triangle(const ValueList& args, gfx::Vec3 (&p)[3]) {
  // Only exactly nine numbers take this path; with eight arguments, or a string among nine, it
  // returns false and draw_triangle_3d falls back to NumberArgs, which fills defaults and reports
  // conversion errors.
  if (args.size() != 9) return false;
  for (const Value& v : args) {
    if (!v.is_number()) return false;
  }
  triangle_points([&](std::size_t i) { return args[i].num(); }, p);
  return true;
}

// While a bake is recording, the triangle is stored with the current draw colour and its points as
// given, and nothing is drawn; otherwise it is lit with the camera and scene and queued on the
// draw list.
void push_triangle(Interpreter& in, const gfx::Vec3 (&p)[3]) {
  auto state = window_cell(in).borrow_mut();
  if (state->bakes.recording) {
    state->bakes.recording->push_back({p[0], p[1], p[2], state->draw.colour});
    return;
  }
  gfx::push_lit_triangle_3d(state->draw_list, state->camera, state->scene, face_style(*state), p[0],
                            p[1], p[2]);
}

CallResult draw_triangle_3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  gfx::Vec3 p[3];
  // The general path: missing coordinates become 0, and a bad argument returns its failure before
  // anything is stored or drawn.
  if (!read_plain_triangle(args, p)) {
    NumberArgs a(args);
    p[0] = read_point(a, 0);
    p[1] = read_point(a, 3);
    p[2] = read_point(a, 6);
    if (a.failed()) return a.take_failure();
  }
  push_triangle(in, p);
  return Value::unit();
}

// The same call given as nine plain numbers; any other count is declined.
bool draw_triangle_3d_numbers(Interpreter& in, std::span<const double> args) {
  if (args.size() != 9) return false;
  gfx::Vec3 p[3];
  triangle_points([&](std::size_t i) { return args[i]; }, p);
  push_triangle(in, p);
  return true;
}

// Vertices from one list argument (non-numbers count as 0) or from the
// arguments themselves; at most 8 are used.
CallResult draw_polygon_3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::vector<float> coords;
  if (args.size() == 1) {
    if (!args[0].is_list()) return error_result("draw_polygon_3d: expected list");
    const ValueList& items = args[0].items();
    // Whole vertices only, capped: ten items give 10 / 3 = 3 vertices, so items 0 to 8 are used
    // and item 9 is ignored.
    std::size_t used = std::min(items.size() / 3, gfx::kMaxPolygonVertices) * 3;
    for (std::size_t i = 0; i < used; ++i) {
      coords.push_back(items[i].is_number() ? static_cast<float>(items[i].num()) : 0.0f);
    }
  } else {
    NumberArgs a(args);
    // Same rounding on the argument count; arguments past the last whole vertex are never read, so
    // a bad value there cannot fail the call.
    std::size_t used = std::min(args.size() / 3, gfx::kMaxPolygonVertices) * 3;
    for (std::size_t i = 0; i < used; ++i) coords.push_back(a.f32(i, 0));
    if (a.failed()) return a.take_failure();
  }
  std::size_t n = coords.size() / 3;
  // Fewer than three vertices, such as seven arguments giving two, draw nothing and return unit
  // without an error.
  if (n < 3) return Value::unit();
  std::array<gfx::Vec3, gfx::kMaxPolygonVertices> points{};
  for (std::size_t i = 0; i < n; ++i)
    points[i] = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};

  auto state = window_cell(in).borrow_mut();
  if (state->bakes.recording) {
    // Recorded polygons are split into a fan around vertex 0, n - 2 triangles: five vertices give
    // (0,1,2), (0,2,3) and (0,3,4), each with the current colour.
    for (std::size_t i = 2; i < n; ++i) {
      state->bakes.recording->push_back({points[0], points[i - 1], points[i], state->draw.colour});
    }
    return Value::unit();
  }
  // Not recording: the n points go to push_lit_polygon_3d as one span rather than as separate
  // triangles.
  gfx::push_lit_polygon_3d(state->draw_list, state->camera, state->scene, face_style(*state),
                           std::span(points).first(n));
  return Value::unit();
}

// Arguments 0 to 5 are the two end points, missing ones 0; the line gets the scene's fog but not
// its lights, plus the window's drawn_segments record and the draw colour.
CallResult draw_line_3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::Vec3 p0 = read_point(a, 0), p1 = read_point(a, 3);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::push_line_3d(state->draw_list, state->camera, state->scene.fog, state->drawn_segments,
                    state->draw.colour, p0, p1);
  return Value::unit();
}

// Screen-space corners (x, y pairs in arguments 0 to 5) and the depth in argument 6 go straight on
// the draw list as a flat triangle, with no camera projection, lighting or fog.
CallResult depth_triangle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x0 = a.f32(0, 0), y0 = a.f32(1, 0), x1 = a.f32(2, 0), y1 = a.f32(3, 0);
  float x2 = a.f32(4, 0), y2 = a.f32(5, 0), depth = a.f32(6, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  state->draw_list.push_flat_triangle(state->draw.colour, depth, x0, y0, x1, y1, x2, y2);
  return Value::unit();
}

// Like depth_triangle for a line: two screen points in arguments 0 to 3 and the depth in argument
// 4.
CallResult depth_line(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x0 = a.f32(0, 0), y0 = a.f32(1, 0), x1 = a.f32(2, 0), y1 = a.f32(3, 0);
  float depth = a.f32(4, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  state->draw_list.push_line(state->draw.colour, depth, x0, y0, x1, y1);
  return Value::unit();
}

// Paints a soft ellipse into the frame at once, not onto the draw list, in the draw colour with
// the blend the draw state derives from alpha.
void fill_shadow(WindowState& state, float cx, float cy, float rx, float ry, float alpha,
                 float feather) {
  const gfx::DrawState& st = state.draw;
  gfx::FillBlend blend = st.shadow_blend(alpha);
  auto draw = [&](const gfx::Canvas& canvas) {
    gfx::fill_soft_ellipse(canvas, st.colour, blend, cx, cy, rx, ry, feather);
  };
  gfx::Canvas canvas = gfx::whole_frame(state.frame);
  // 4 * rx * ry is the bounding box area (2rx by 2ry): rx = ry = 128 gives 65536, which reaches
  // kBandedFillArea and is shared out in row bands on the shared workers, while the default 16 by
  // 8 blob gives 512 and is drawn here.
  if (4.0f * rx * ry >= kBandedFillArea) {
    gfx::draw_in_bands(canvas, host::shared_workers(), draw);
  } else {
    draw(canvas);
  }
}

CallResult shadow_blob(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Defaults: centre (0, 0), radii 16 and 8, alpha 0.5; the feather is the current shadow
  // softness.
  float cx = a.f32(0, 0), cy = a.f32(1, 0), rx = a.f32(2, 16), ry = a.f32(3, 8);
  float alpha = a.f32(4, 0.5);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  fill_shadow(*state, cx, cy, rx, ry, alpha, state->draw.shadow.softness);
  return Value::unit();
}

CallResult cast_shadow(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float cx = a.f32(0, 0), cy = a.f32(1, 0), h = a.f32(2, 0);
  if (a.failed()) return a.take_failure();
  if (!(h >= 0.0f)) h = 0.0f;  // NaN too
  auto state = window_cell(in).borrow_mut();
  // Radii, alpha and feather all come from the stored shadow parameters and the clamped height, so
  // shadow_params affects every later cast shadow; a height of -3 is used as 0.
  gfx::ShadowEllipse e = gfx::cast_shadow_ellipse(state->draw.shadow, h);
  fill_shadow(*state, cx, cy, e.rx, e.ry, e.alpha, e.feather);
  return Value::unit();
}

CallResult shadow_params(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Starts from the current parameters so a missing argument keeps its value; p is written back
  // only after all five reads succeed, so a bad argument leaves every parameter unchanged.
  gfx::ShadowParams p = window_cell(in).borrow()->draw.shadow;
  NumberArgs a(args);
  p.base_radius = a.f32(0, p.base_radius);
  p.radius_growth = a.f32(1, p.radius_growth);
  p.base_alpha = a.f32(2, p.base_alpha);
  p.alpha_fade = a.f32(3, p.alpha_fade);
  p.softness = a.f32(4, p.softness);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->draw.shadow = p;
  return Value::unit();
}

// Three 0 to 255 channels scaled to 0 to 1, each 255 when missing; 51 gives 0.2, and nothing is
// clamped, so 510 gives 2.0.
std::array<float, 3> unit_colour(NumberArgs& a, std::size_t first) {
  return {a.f32(first, 255) / 255.0f, a.f32(first + 1, 255) / 255.0f,
          a.f32(first + 2, 255) / 255.0f};
}

gfx::GlobalBlend global_blend(const WindowState& state) {
  return {state.draw.alpha, state.draw.blend};
}

// Arguments: centre 0 to 2, radius 3 (default 20), colour 4 to 6, intensity 7 (default 1); queued
// on the draw list with the camera, fog and global blend.
CallResult light_pool(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::Vec3 centre = read_point(a, 0);
  float radius = a.f32(3, 20);
  std::array<float, 3> colour = unit_colour(a, 4);
  float intensity = a.f32(7, 1);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::draw_light_pool_3d(state->draw_list, state->camera, state->scene.fog, global_blend(*state),
                          colour, centre, radius, intensity);
  return Value::unit();
}

// Arguments: apex 0 to 2, floor_y 3 (default 0), radius 4 (default 14), colour 5 to 7, intensity 8
// (default 1).
CallResult light_beam(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::Vec3 apex = read_point(a, 0);
  float floor_y = a.f32(3, 0), radius = a.f32(4, 14);
  std::array<float, 3> colour = unit_colour(a, 5);
  float intensity = a.f32(8, 1);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  gfx::draw_light_beam_3d(state->draw_list, state->camera, state->scene.fog, global_blend(*state),
                          colour, apex, floor_y, radius, intensity);
  return Value::unit();
}

CallResult set_fog(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The colour channels go to make_fog as given, without the / 255 scaling of unit_colour; each
  // part defaults to 0 and the whole fog setting is replaced.
  double r = a.number(0, 0), g = a.number(1, 0), b = a.number(2, 0);
  float start = a.f32(3, 0), end = a.f32(4, 0);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->scene.fog = gfx::make_fog(r, g, b, start, end);
  return Value::unit();
}

CallResult mesh_bake_begin(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // While bakes.recording is set, push_triangle and draw_polygon_3d store triangles there instead
  // of drawing them.
  gfx::begin_mesh_bake(window_cell(in).borrow_mut()->bakes);
  return Value::unit();
}

CallResult mesh_bake_end(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // The returned slot number is what mesh_bake_draw, mesh_bake_draw_col and mesh_cache_put take as
  // their slot argument.
  std::size_t slot = gfx::end_mesh_bake(window_cell(in).borrow_mut()->bakes);
  return Value::number(static_cast<double>(slot));
}

CallResult draw_baked(Interpreter& in, ValueList& args, bool recorded_colours) {
  NumberArgs a(args);
  // Argument 0 is the slot (0 when missing), then offset 1 to 3, axis_a 4 to 6 defaulting to (1,
  // 0, 0), axis_b 7 to 9 defaulting to (0, 1, 0) and scale 10 defaulting to 1.
  std::uint64_t slot = a.unsigned64(0, 0);
  gfx::BakeTransform t;
  t.offset = read_point(a, 1);
  t.axis_a = {a.f32(4, 1), a.f32(5, 0), a.f32(6, 0)};
  t.axis_b = {a.f32(7, 0), a.f32(8, 1), a.f32(9, 0)};
  t.scale = a.f32(10, 1);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  // recorded_colours is false from mesh_bake_draw and true from mesh_bake_draw_col; the face style
  // with the current colour is passed either way.
  gfx::draw_baked_mesh(state->draw_list, state->camera, state->scene, state->bakes,
                       static_cast<std::size_t>(slot), face_style(*state), recorded_colours, t);
  return Value::unit();
}

CallResult mesh_bake_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return draw_baked(in, args, false);
}

CallResult mesh_bake_draw_col(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return draw_baked(in, args, true);
}

CallResult mesh_cache_put(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The key number is converted with to_i64 before use, and the slot is read as unsigned.
  std::int64_t key = gfx::to_i64(a.number(0, 0));
  std::uint64_t slot = a.unsigned64(1, 0);
  if (a.failed()) return a.take_failure();
  gfx::mesh_cache_put(window_cell(in).borrow_mut()->bakes, key, static_cast<std::size_t>(slot));
  return Value::unit();
}

CallResult mesh_cache_get(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::int64_t key = gfx::to_i64(a.number(0, 0));
  if (a.failed()) return a.take_failure();
  auto slot = gfx::mesh_cache_get(window_cell(in).borrow()->bakes, key);
  // -1 means no slot is stored under the key; a stored slot comes back as a number.
  return Value::number(slot ? static_cast<double>(*slot) : -1.0);
}

CallResult mesh_cache_clear(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  gfx::release_mesh_cache(window_cell(in).borrow_mut()->bakes);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kDraw3dBuiltins[] = {
    {BuiltinId::cast_shadow, cast_shadow},
    {BuiltinId::depth_line, depth_line},
    {BuiltinId::depth_triangle, depth_triangle},
    {BuiltinId::draw_line_3d, draw_line_3d},
    {BuiltinId::draw_polygon_3d, draw_polygon_3d},
    {BuiltinId::draw_triangle_3d, draw_triangle_3d},
    {BuiltinId::light_beam, light_beam},
    {BuiltinId::light_pool, light_pool},
    {BuiltinId::mesh_bake_begin, mesh_bake_begin},
    {BuiltinId::mesh_bake_draw, mesh_bake_draw},
    {BuiltinId::mesh_bake_draw_col, mesh_bake_draw_col},
    {BuiltinId::mesh_bake_end, mesh_bake_end},
    {BuiltinId::mesh_cache_clear, mesh_cache_clear},
    {BuiltinId::mesh_cache_get, mesh_cache_get},
    {BuiltinId::mesh_cache_put, mesh_cache_put},
    {BuiltinId::set_fog, set_fog},
    {BuiltinId::shadow_blob, shadow_blob},
    {BuiltinId::shadow_params, shadow_params},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> draw3d_builtins() { return kDraw3dBuiltins; }

NumbersFn draw3d_numbers_entry(BuiltinId id) noexcept {
  // Only draw_triangle_3d has a plain-number entry; every other id gets null.
  return id == BuiltinId::draw_triangle_3d ? &draw_triangle_3d_numbers : nullptr;
}

}  // namespace kest::builtins
