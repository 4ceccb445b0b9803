// Meshes given by scripts: `draw_mesh` (vertex and index lists passed on
// every call, lit flat triangles), and the "KMSH" mesh files: `mesh_load`
// keeps each loaded model for the rest of the run and returns its index,
// `mesh_draw` places, deforms and recolours one.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <variant>
#include <vector>

#include <fmt/core.h>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/mesh_files.hpp"
#include "gfx/model_draw.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {
namespace {

// Lives in the interpreter's services. mesh_load appends to it, and mesh_draw looks meshes up by
// the positions that mesh_load returned.
struct LoadedMeshService : Service {
  std::vector<gfx::LoadedMesh> meshes;  // never shrinks: scripts hold indices
};

// The path as given when it exists or there is no script folder; else the
// script folder joined with it.
std::string resolve_mesh_path(const Interpreter& in, const std::string& name) {
  // A name containing a NUL byte is never taken as existing as given, because c_str() would end it
  // early and stat a shorter path.
  struct stat info {};
  const bool known = name.find('\0') == std::string::npos && ::stat(name.c_str(), &info) == 0;
  if (known || !in.base_dir) return name;
  return (std::filesystem::path(*in.base_dir) / name).string();
}

// A missing argument gives an empty path. A read error or a parse fault prints one line to stderr
// and returns -1. Otherwise the parsed mesh is appended and its index is returned.
CallResult mesh_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = arg_display_or_default(args, 0, "");
  gfx::MeshFileBytes file = gfx::read_mesh_file(resolve_mesh_path(in, path));
  if (!file.error.empty()) {
    fmt::print(stderr, "mesh_load failed ({}): {}\n", path, file.error);
    return Value::number(-1);
  }
  auto parsed = gfx::parse_mesh_file(file.bytes);
  if (auto* fault = std::get_if<gfx::MeshFileFault>(&parsed)) {
    fmt::print(stderr, "mesh_load: {} ({})\n",
               *fault == gfx::MeshFileFault::kBadHeader ? "bad header" : "truncated", path);
    return Value::number(-1);
  }
  gfx::LoadedMesh& mesh = std::get<gfx::LoadedMesh>(parsed);
  // The count printed as triangles is the number of colour entries in the parsed mesh.
  fmt::print(stderr, "mesh_load: {} ({} tris, h={:.2f})\n", path, mesh.colours.size(), mesh.height);
  auto& list = in.services.get<LoadedMeshService>().meshes;
  list.push_back(std::move(mesh));
  // The new mesh is the last element, so the first load returns 0 and the second returns 1.
  return Value::number(static_cast<double>(list.size() - 1));
}

// Arguments are the index, then x, y, z, scale (default 1), turn, shear, side_push, bulge,
// side_step and bend, all defaulting to 0 except scale. Conversion failures are checked once,
// after all of them are read.
CallResult mesh_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::uint64_t index = a.unsigned64(0, 0);
  gfx::LoadedMeshPlacement at;
  at.x = a.f32(1, 0);
  at.y = a.f32(2, 0);
  at.z = a.f32(3, 0);
  at.scale = a.f32(4, 1);
  at.turn = a.f32(5, 0);
  at.shear = a.f32(6, 0);
  at.side_push = a.f32(7, 0);
  at.bulge = a.f32(8, 0);
  at.side_step = a.f32(9, 0);
  at.bend = a.f32(10, 0);
  if (a.failed()) return a.take_failure();
  const auto& list = in.services.get<LoadedMeshService>().meshes;
  // An index past the loaded meshes, including index 0 before any load, draws nothing and still
  // returns unit.
  if (index >= list.size()) return Value::unit();
  auto state = window_cell(in).borrow_mut();
  gfx::draw_loaded_mesh(state->draw_list, state->camera, list[index], at,
                        {state->mesh_hue_shift, state->mesh_saturation});
  return Value::unit();
}

// A value that does not convert becomes 0 instead of an error. A true result from to_number is
// treated as failure.
double lenient_number(const Value& v) {
  double out = 0;
  return to_number(v, out) ? 0.0 : out;
}

CallResult draw_mesh(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // Without two leading lists, nothing is drawn and no error is raised.
  if (args.size() < 2 || !args[0].is_list() || !args[1].is_list()) return Value::unit();
  NumberArgs a(args);
  gfx::Vec3 offset{a.f32(2, 0), a.f32(3, 0), a.f32(4, 0)};
  float scale = a.f32(5, 1);
  // Rainbow colouring is chosen only when the seventh argument is exactly 1.
  bool rainbow_mode = a.i32(6, 0) == 1;
  if (a.failed()) return a.take_failure();
  const ValueList& coords = args[0].items();
  const ValueList& indices = args[1].items();
  if (coords.size() < 3) return Value::unit();
  // Coordinates are read in threes, and one or two trailing numbers are dropped. For example, 7
  // numbers give 2 vertices.
  std::vector<gfx::Vec3> world(coords.size() / 3);
  for (std::size_t i = 0; i < world.size(); ++i) {
    // Each vertex is scaled about the origin first and then moved by the offset.
    world[i] = {static_cast<float>(lenient_number(coords[3 * i])) * scale + offset.x,
                static_cast<float>(lenient_number(coords[3 * i + 1])) * scale + offset.y,
                static_cast<float>(lenient_number(coords[3 * i + 2])) * scale + offset.z};
  }
  // Indices past the vertices all become one value past them, so the draw
  // skips their triangles.
  std::vector<std::uint32_t> triangles(indices.size() - indices.size() % 3);
  // The index count is rounded down to whole triangles, so 8 indices keep 6.
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    std::uint64_t k = to_index(lenient_number(indices[i]));
    // An index at or past the vertex count becomes the all-ones 32-bit value.
    triangles[i] = k < world.size() ? static_cast<std::uint32_t>(k) : ~std::uint32_t{0};
  }
  auto state = window_cell(in).borrow_mut();
  // Rainbow overrides the window's flat_shade flag. Otherwise flat_shade selects unlit faces
  // instead of lit ones.
  const gfx::FaceColouring colouring = rainbow_mode             ? gfx::FaceColouring::kRainbow
                                       : state->draw.flat_shade ? gfx::FaceColouring::kUnlit
                                                                : gfx::FaceColouring::kLit;
  gfx::draw_indexed_triangles(state->draw_list, state->camera, state->scene, state->draw.colour,
                              colouring, world, triangles);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kMeshesBuiltins[] = {
    {BuiltinId::draw_mesh, draw_mesh},
    {BuiltinId::mesh_draw, mesh_draw},
    {BuiltinId::mesh_load, mesh_load},
};
// clang-format on

}  // namespace

// The span views a constant static table, so it stays valid for the whole run.
std::span<const BuiltinEntry> meshes_builtins() { return kMeshesBuiltins; }

}  // namespace kest::builtins
