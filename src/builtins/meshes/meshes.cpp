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
#include "gfx/compute_device.hpp"
#include "gfx/fog.hpp"
#include "gfx/lighting.hpp"
#include "gfx/mesh_files.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {
namespace {

struct LoadedMeshService : Service {
  std::vector<gfx::LoadedMesh> meshes;  // never shrinks: scripts hold indices
};

// The path as given when it exists or there is no script folder; else the
// script folder joined with it.
std::string resolve_mesh_path(const Interpreter& in, const std::string& name) {
  struct stat info {};
  const bool known = name.find('\0') == std::string::npos && ::stat(name.c_str(), &info) == 0;
  if (known || !in.base_dir) return name;
  return (std::filesystem::path(*in.base_dir) / name).string();
}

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
  fmt::print(stderr, "mesh_load: {} ({} tris, h={:.2f})\n", path, mesh.colours.size(), mesh.height);
  auto& list = in.services.get<LoadedMeshService>().meshes;
  list.push_back(std::move(mesh));
  return Value::number(static_cast<double>(list.size() - 1));
}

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
  if (index >= list.size()) return Value::unit();
  auto state = window_cell(in).borrow_mut();
  gfx::draw_loaded_mesh(state->draw_list, state->camera, list[index], at,
                        {state->mesh_hue_shift, state->mesh_saturation});
  return Value::unit();
}

double lenient_number(const Value& v) {
  double out = 0;
  return to_number(v, out) ? 0.0 : out;
}

gfx::Rgb rainbow(std::size_t t) {
  auto channel = [t](double phase) {
    return static_cast<std::uint32_t>(
        std::floor((std::sin(0.6 * static_cast<double>(t) + phase) * 0.5 + 0.5) * 150 + 55));
  };
  return gfx::pack_rgb(channel(0), channel(2.094), channel(4.189));
}

CallResult draw_mesh(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (args.size() < 2 || !args[0].is_list() || !args[1].is_list()) return Value::unit();
  NumberArgs a(args);
  gfx::Vec3 offset{a.f32(2, 0), a.f32(3, 0), a.f32(4, 0)};
  float scale = a.f32(5, 1);
  bool rainbow_mode = a.i32(6, 0) == 1;
  if (a.failed()) return a.take_failure();
  const ValueList& coords = args[0].items();
  const ValueList& indices = args[1].items();
  if (coords.size() < 3) return Value::unit();
  std::vector<gfx::Vec3> world(coords.size() / 3);
  for (std::size_t i = 0; i < world.size(); ++i) {
    world[i] = {static_cast<float>(lenient_number(coords[3 * i])) * scale + offset.x,
                static_cast<float>(lenient_number(coords[3 * i + 1])) * scale + offset.y,
                static_cast<float>(lenient_number(coords[3 * i + 2])) * scale + offset.z};
  }
  auto state = window_cell(in).borrow_mut();
  const gfx::Camera& camera = state->camera;
  std::vector<float> flat(3 * world.size()), projected(3 * world.size());
  for (std::size_t i = 0; i < world.size(); ++i) {
    flat[3 * i] = world[i].x;
    flat[3 * i + 1] = world[i].y;
    flat[3 * i + 2] = world[i].z;
  }
  gfx::ensure_cpu_compute_device().project_points(flat, camera, projected);
  std::vector<gfx::Camera::Projected> screen(world.size());
  for (std::size_t i = 0; i < world.size(); ++i) {
    screen[i] = {projected[3 * i], projected[3 * i + 1], projected[3 * i + 2]};
  }
  const float limit = 0.02f - camera.distance;
  for (std::size_t t = 0; t < indices.size() / 3; ++t) {
    std::array<std::uint64_t, 3> k{};
    bool valid = true;
    for (std::size_t j = 0; j < 3; ++j) {
      k[j] = to_index(lenient_number(indices[3 * t + j]));
      valid = valid && k[j] < world.size();
    }
    if (!valid) continue;
    const auto &p0 = screen[k[0]], &p1 = screen[k[1]], &p2 = screen[k[2]];
    float mean = (p0.depth + p1.depth + p2.depth) / 3.0f;
    if (!(mean > limit)) continue;
    if (!std::isfinite(p0.x + p0.y + p1.x + p1.y + p2.x + p2.y)) continue;
    gfx::Rgb colour = state->draw.colour;
    if (rainbow_mode) {
      colour = rainbow(t);
    } else if (!state->draw.flat_shade) {
      gfx::Vec3 wa = world[k[0]], wb = world[k[1]], wc = world[k[2]];
      colour = gfx::light_color_banded(colour, gfx::cross(wb - wa, wc - wa),
                                       (wa + wb + wc) * (1.0f / 3.0f), state->scene.lights,
                                       state->scene.ambient());
    }
    colour = gfx::apply_depth_fog(state->scene.fog, colour, mean);
    state->draw_list.push_triangle(colour, p0.x, p0.y, p0.depth, p1.x, p1.y, p1.depth, p2.x, p2.y,
                                   p2.depth);
  }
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

std::span<const BuiltinEntry> meshes_builtins() { return kMeshesBuiltins; }

}  // namespace kest::builtins
