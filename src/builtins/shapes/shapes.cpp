// The shape builtin: any of the named solids (cube, sphere, torus, gear, ...)
// placed, scaled and rotated, drawn lit into the frame's draw list as faces,
// edges or both. Unit-frame meshes are kept by name and detail numbers so a
// scene that draws many shapes per frame builds each kind once.
#include "builtins/family.hpp"
#include "builtins/names.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/shape_draw.hpp"
#include "gfx/shape_meshes.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {
namespace {

struct ShapeService : Service {
  gfx::ShapeMeshCache cache;
  gfx::Mesh scratch;  // the placed copy of the latest drawn shape
};

CallResult shape(Interpreter& in, std::string_view, ValueList& args, std::uint8_t extra) {
  NumberArgs a(args);
  gfx::ShapeTransform t;
  t.x = a.f32(0, 0);
  t.y = a.f32(1, 0);
  t.z = a.f32(2, 0);
  t.sx = a.f32(3, 1);
  t.sy = a.f32(4, 1);
  t.sz = a.f32(5, 1);
  t.rx = a.f32(6, 0);
  t.ry = a.f32(7, 0);
  t.rz = a.f32(8, 0);
  std::int32_t mode = a.i32(9, 0);
  float p1 = a.f32(10, 0), p2 = a.f32(11, 0), p3 = a.f32(12, 0);
  if (a.failed()) return a.take_failure();

  ShapeService& service = in.services.get<ShapeService>();
  const gfx::Mesh* unit = service.cache.get(shape_name(extra), p1, p2, p3);
  if (unit == nullptr) return Value::unit();
  gfx::Mesh& placed = service.scratch;
  placed.positions = unit->positions;
  placed.triangles = unit->triangles;
  placed.edges = unit->edges;
  gfx::place_mesh(placed, t);

  auto state = window_cell(in).borrow_mut();
  gfx::ShapeDrawStyle style;
  // Faces and edges take the material's albedo when a material is set, else
  // the drawing colour (white until a script sets one).
  style.colour =
      (state->scene.material ? state->scene.material->albedo : state->draw.colour) & 0xFFFFFFu;
  style.flat_shade = state->draw.flat_shade;
  style.shade_mode = state->shade_mode;
  style.levels = state->cel_bands;
  gfx::draw_mesh_lit(state->draw_list, state->camera, state->scene, style, placed, mode);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kShapesBuiltins[] = {
    {BuiltinId::shape, shape},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> shapes_builtins() { return kShapesBuiltins; }

}  // namespace kest::builtins
