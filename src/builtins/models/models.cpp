// Loaded glTF models: `gltf_load` reads a model file and keeps the model for
// the rest of the run (scripts hold its index), the queries answer its
// triangle, joint and animation facts, `gltf_autorig` gives it a generated
// humanoid skeleton, and the two draws push its parts as lit flat triangles,
// in the rest pose or posed by joint angles.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/core.h>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/gltf_model.hpp"
#include "gfx/model_draw.hpp"
#include "gfx/skeleton.hpp"
#include "runtime/borrow_cell.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {
namespace {

using ModelList = std::vector<gfx::GltfModel>;

// The model list, lent out apart from the window state: exclusively to
// load and rig, shared to query and draw. It never shrinks.
struct ModelService : Service {
  BorrowCell<ModelList> models;
};

BorrowCell<ModelList>& model_cell(Interpreter& in) {
  return in.services.get<ModelService>().models;
}

// The path as given when it exists or there is no script folder; else the
// script folder joined with it.
std::string resolve_model_path(const Interpreter& in, const std::string& name) {
  struct stat info {};
  const bool known = name.find('\0') == std::string::npos && ::stat(name.c_str(), &info) == 0;
  if (known || !in.base_dir) return name;
  return (std::filesystem::path(*in.base_dir) / name).string();
}

// A model index: the number truncated (saturating, NaN 0); a missing or
// negative one names no model.
std::optional<std::size_t> model_arg(NumberArgs& a, std::size_t i) {
  if (!a.present(i)) return std::nullopt;
  std::int64_t v = gfx::to_i64(a.number(i, 0));
  if (v < 0) return std::nullopt;
  return static_cast<std::size_t>(v);
}

const gfx::GltfModel* find_model(const ModelList& list, std::optional<std::size_t> index) {
  return index && *index < list.size() ? &list[*index] : nullptr;
}

// Joint angles: each value through the number conversion, 0 when it fails.
std::vector<float> collect_f32_args(const ValueList& values) {
  std::vector<float> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    double d = 0;
    out.push_back(to_number(v, d) ? 0.0f : static_cast<float>(d));
  }
  return out;
}

CallResult gltf_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = arg_display_or_default(args, 0, "");
  auto loaded = gfx::load_gltf_model(resolve_model_path(in, path));
  if (auto* error = std::get_if<std::string>(&loaded)) {
    fmt::print(stderr, "mesh_load failed ({}): {}\n", path, *error);
    return Value::number(-1);
  }
  auto models = model_cell(in).borrow_mut();
  models->push_back(std::move(std::get<gfx::GltfModel>(loaded)));
  return Value::number(static_cast<double>(models->size() - 1));
}

// The queries share one shape: a model, an optional second number.
template <class Answer>
CallResult query(Interpreter& in, ValueList& args, Answer answer) {
  NumberArgs a(args);
  std::optional<std::size_t> index = model_arg(a, 0);
  std::uint64_t second = a.unsigned64(1, 0);
  if (a.failed()) return a.take_failure();
  auto models = model_cell(in).borrow();
  return answer(find_model(*models, index), second);
}

CallResult gltf_tris(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return query(in, args, [](const gfx::GltfModel* m, std::uint64_t) {
    return Value::number(m ? static_cast<double>(gfx::gltf_triangle_count(*m)) : 0.0);
  });
}

CallResult gltf_joint_count(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return query(in, args, [](const gfx::GltfModel* m, std::uint64_t) {
    return Value::number(m && !m->skins.empty() ? static_cast<double>(m->skins[0].joints.size())
                                                : 0.0);
  });
}

CallResult gltf_joint_name(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return query(in, args, [](const gfx::GltfModel* m, std::uint64_t joint) {
    std::string name;
    if (m) gfx::copy_gltf_joint_name(*m, joint, name);
    return Value::str(std::move(name));
  });
}

CallResult gltf_anim_count(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return query(in, args, [](const gfx::GltfModel* m, std::uint64_t) {
    return Value::number(m ? static_cast<double>(m->animations.size()) : 0.0);
  });
}

CallResult gltf_anim_dur(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return query(in, args, [](const gfx::GltfModel* m, std::uint64_t k) {
    return Value::number(m && k < m->animations.size() ? m->animations[k].duration : 0.0);
  });
}

CallResult gltf_anim_name(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  return query(in, args, [](const gfx::GltfModel* m, std::uint64_t k) {
    return Value::str(m && k < m->animations.size() ? m->animations[k].name : std::string());
  });
}

CallResult gltf_autorig(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::optional<std::size_t> index = model_arg(a, 0);
  if (a.failed()) return a.take_failure();
  auto models = model_cell(in).borrow_mut();
  if (!index || *index >= models->size()) return Value::number(0);
  return Value::number(gfx::auto_rig_model((*models)[*index]));
}

struct ModelPlacement {
  std::optional<std::size_t> index;
  gfx::Vec3 at;
  float scale = 1, sin_yaw = 0, cos_yaw = 1;
};

// Draws each part whose positions are given (rest or posed, part by part).
void draw_parts(Interpreter& in, const gfx::GltfModel& model,
                const std::vector<std::vector<gfx::Vec3>>* posed, const ModelPlacement& place) {
  auto state = window_cell(in).borrow_mut();
  const auto colouring =
      state->draw.flat_shade ? gfx::FaceColouring::kUnlit : gfx::FaceColouring::kLit;
  std::vector<gfx::Vec3> placed;
  for (std::size_t k = 0; k < model.parts.size(); ++k) {
    const gfx::GltfPart& part = model.parts[k];
    placed.clear();
    if (posed) {
      if (k >= posed->size()) break;
      for (const gfx::Vec3& p : (*posed)[k]) {
        placed.push_back(
            gfx::place_model_point(p, place.at, place.scale, place.sin_yaw, place.cos_yaw));
      }
    } else {
      for (const gfx::GltfVertex& v : part.vertices) {
        placed.push_back(gfx::place_model_point(v.position, place.at, place.scale, place.sin_yaw,
                                                place.cos_yaw));
      }
    }
    if (placed.empty()) continue;
    gfx::draw_indexed_triangles(state->draw_list, state->camera, state->scene,
                                gfx::model_part_colour(part.name), colouring, placed, part.indices);
  }
}

// Model, position, scale and yaw; false when a number failed to convert.
bool read_placement(NumberArgs& a, ModelPlacement& place) {
  place.index = model_arg(a, 0);
  place.at = {a.f32(1, 0), a.f32(2, 0), a.f32(3, 0)};
  place.scale = a.f32(4, 1);
  const float yaw = a.f32(5, 0);
  place.sin_yaw = std::sin(yaw);
  place.cos_yaw = std::cos(yaw);
  return !a.failed();
}

CallResult gltf_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  ModelPlacement place;
  if (!read_placement(a, place)) return a.take_failure();
  auto models = model_cell(in).borrow();
  if (const gfx::GltfModel* model = find_model(*models, place.index)) {
    draw_parts(in, *model, nullptr, place);
  }
  return Value::unit();
}

CallResult gltf_pose_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  ModelPlacement place;
  if (!read_placement(a, place)) return a.take_failure();
  std::vector<float> angles;
  if (args.size() > 6 && args[6].is_list()) angles = collect_f32_args(args[6].items());
  auto models = model_cell(in).borrow();
  if (const gfx::GltfModel* model = find_model(*models, place.index)) {
    const auto posed = gfx::pose_skeleton_matrices(*model, angles);
    draw_parts(in, *model, &posed, place);
  }
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kModelsBuiltins[] = {
    {BuiltinId::gltf_anim_count,  gltf_anim_count},
    {BuiltinId::gltf_anim_dur,    gltf_anim_dur},
    {BuiltinId::gltf_anim_name,   gltf_anim_name},
    {BuiltinId::gltf_autorig,     gltf_autorig},
    {BuiltinId::gltf_draw,        gltf_draw},
    {BuiltinId::gltf_joint_count, gltf_joint_count},
    {BuiltinId::gltf_joint_name,  gltf_joint_name},
    {BuiltinId::gltf_load,        gltf_load},
    {BuiltinId::gltf_pose_draw,   gltf_pose_draw},
    {BuiltinId::gltf_tris,        gltf_tris},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> models_builtins() { return kModelsBuiltins; }

}  // namespace kest::builtins
