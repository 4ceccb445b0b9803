// View, light and material settings of the 3-D scene: the orbit camera and
// its projection, the light list, ambient, rim and shadow colours, the
// material, the normal override, toon and shape shading settings, the mesh
// hue, and `project_3d`. Every argument is read before the window state is
// borrowed, so a failed conversion changes nothing.
#include "audio/audio_engine.hpp"
#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/sfx/sfx_family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/lighting.hpp"
#include "gfx/material.hpp"

namespace kest::builtins {
namespace {

CallResult set_camera(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Yaw and pitch arrive as their cosines and sines and are stored as given, without normalising;
  // the defaults (1, 0, 1, 0) mean zero yaw and zero pitch.
  float cy = a.f32(0, 1), sy = a.f32(1, 0), cp = a.f32(2, 1), sp = a.f32(3, 0);
  if (a.failed()) return a.take_failure();
  gfx::Camera& cam = window_cell(in).borrow_mut()->camera;
  cam.cos_yaw = cy;
  cam.sin_yaw = sy;
  cam.cos_pitch = cp;
  cam.sin_pitch = sp;
  return Value::unit();
}

// Also moves the sound listener when the run's sound output is open.
CallResult set_camera_pos(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), z = a.f32(2, 0);
  if (a.failed()) return a.take_failure();
  {
    gfx::Camera& cam = window_cell(in).borrow_mut()->camera;
    cam.target_x = x;
    cam.target_y = y;
    cam.target_z = z;
  }
  // Only when the run has a sound output service with an engine; the listener takes the same
  // target coordinates as the camera.
  if (SfxOutput* sfx = in.services.find<SfxOutput>()) {
    if (audio::AudioEngine* engine = sfx->engine()) engine->set_listener_position(x, y, z);
  }
  return Value::unit();
}

// Adds the deltas to the orbit target; unlike set_camera_pos it leaves the sound listener where it
// was.
CallResult move_camera(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float dx = a.f32(0, 0), dy = a.f32(1, 0), dz = a.f32(2, 0);
  if (a.failed()) return a.take_failure();
  gfx::Camera& cam = window_cell(in).borrow_mut()->camera;
  cam.target_x += dx;
  cam.target_y += dy;
  cam.target_z += dz;
  return Value::unit();
}

CallResult set_projection(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // All four projection values are replaced together; a missing argument takes its default, not
  // the current value.
  float cx = a.f32(0, 960), cy = a.f32(1, 540), focal = a.f32(2, 1080), dist = a.f32(3, 5);
  if (a.failed()) return a.take_failure();
  gfx::Camera& cam = window_cell(in).borrow_mut()->camera;
  cam.centre_x = cx;
  cam.centre_y = cy;
  cam.focal = focal;
  cam.distance = dist;
  return Value::unit();
}

CallResult set_zdist(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Changes only the distance, with the same default as set_projection.
  float dist = a.f32(0, 5);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->camera.distance = dist;
  return Value::unit();
}

// [x, y, depth]; a point on or behind the near plane gives x = y = -100000.
CallResult project_3d(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float x = a.f32(0, 0), y = a.f32(1, 0), z = a.f32(2, 0);
  if (a.failed()) return a.take_failure();
  // A copy of the camera, so the read borrow ends with this line.
  gfx::Camera cam = window_cell(in).borrow()->camera;
  // The depth is returned in both cases, so a script can still sort or reject points whose screen
  // position is the sentinel.
  float depth = cam.view_depth(x, y, z);
  float sx = -100000.0f, sy = -100000.0f;
  // Strictly greater: a depth equal to near_threshold() also gives the sentinel.
  if (depth > cam.near_threshold()) {
    gfx::Camera::Projected p = cam.project_point(x, y, z);
    sx = p.x;
    sy = p.y;
  }
  return Value::list({Value::number(sx), Value::number(sy), Value::number(depth)});
}

CallResult set_ambient(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Only the vertex ambient level changes; 0.15 when no argument is given.
  float level = a.f32(0, 0.15);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->scene.vertex.ambient = level;
  return Value::unit();
}

CallResult add_light(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Defaults: position (0, -3, 3), white colour, strength 1, range 0.
  double x = a.number(0, 0), y = a.number(1, -3), z = a.number(2, 3);
  double r = a.number(3, 1), g = a.number(4, 1), b = a.number(5, 1);
  double strength = a.number(6, 1), range = a.number(7, 0);
  if (a.failed()) return a.take_failure();
  // Appends, so each call adds one more light until clear_lights empties the list.
  window_cell(in).borrow_mut()->scene.lights.push_back(
      gfx::make_light(x, y, z, r, g, b, strength, range));
  return Value::unit();
}

CallResult clear_lights(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  window_cell(in).borrow_mut()->scene.lights.clear();
  return Value::unit();
}

// Creates the material with its defaults, then sets the keyed property; an
// unknown key sets nothing.
CallResult set_material(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // The key is the display text of argument 0, empty when missing; the value defaults to 0.
  std::string key = arg_display_or_default(args, 0, "");
  NumberArgs a(args);
  double value = a.number(1, 0);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  // Created only when absent, so keys set by earlier calls persist until reset_material drops the
  // material and the next call starts from defaults again.
  if (!state->scene.material) state->scene.material.emplace();
  gfx::set_material_key(*state->scene.material, key, value);
  return Value::unit();
}

CallResult reset_material(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  window_cell(in).borrow_mut()->scene.material.reset();
  return Value::unit();
}

CallResult set_normal_override(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Defaults to (0, -1, 0); stored as given, with no normalising.
  gfx::Vec3 n{a.f32(0, 0), a.f32(1, -1), a.f32(2, 0)};
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->scene.normal_override = n;
  return Value::unit();
}

CallResult reset_normal_override(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  window_cell(in).borrow_mut()->scene.normal_override.reset();
  return Value::unit();
}

CallResult set_rim(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float strength = a.f32(0, 0.6);
  float r = a.f32(1, 115), g = a.f32(2, 217), b = a.f32(3, 255);
  if (a.failed()) return a.take_failure();
  gfx::VertexLighting& v = window_cell(in).borrow_mut()->scene.vertex;
  v.rim_strength = strength;
  // Only the colour is divided by 255; the strength is stored as given (0.6 by default).
  v.rim = {r / 255.0f, g / 255.0f, b / 255.0f};
  return Value::unit();
}

CallResult set_shadow_color(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float r = a.f32(0, 26), g = a.f32(1, 33), b = a.f32(2, 77);
  if (a.failed()) return a.take_failure();
  // Channels given as 0 to 255 are stored divided by 255, with no clamping.
  window_cell(in).borrow_mut()->scene.vertex.shadow = {r / 255.0f, g / 255.0f, b / 255.0f};
  return Value::unit();
}

CallResult set_cel_bands(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  std::uint32_t bands = gfx::to_u32(a.number(0, 4));
  if (a.failed()) return a.take_failure();
  // Fewer than two bands are raised to two, so 0 or 1 both give 2.
  window_cell(in).borrow_mut()->cel_bands = bands < 2 ? 2 : bands;
  return Value::unit();
}

CallResult set_shade_mode(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Default 2; the byte read is stored with no further check.
  std::uint8_t mode = a.byte(0, 2);
  if (a.failed()) return a.take_failure();
  window_cell(in).borrow_mut()->shade_mode = mode;
  return Value::unit();
}

CallResult set_flat_shade(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  bool on = a.flag(0, true);
  if (a.failed()) return a.take_failure();
  // face_style in draw3d.cpp reads this flag for every lit triangle, polygon and baked mesh.
  window_cell(in).borrow_mut()->draw.flat_shade = on;
  return Value::unit();
}

// Kept for old scripts: converts its first and third arguments, sets nothing.
CallResult toon_highlight(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Read only so that a bad value still fails the call; argument 1 is never read.
  a.number(0, 0);
  a.number(2, 0);
  if (a.failed()) return a.take_failure();
  return Value::unit();
}

CallResult mesh_hue(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  float shift = a.f32(0, 0), saturation = a.f32(1, 1);
  if (a.failed()) return a.take_failure();
  auto state = window_cell(in).borrow_mut();
  state->mesh_hue_shift = shift;
  // Zero, negative and NaN saturations all become 0, since the comparison is false for them; -0.5
  // gives 0.
  state->mesh_saturation = saturation > 0.0f ? saturation : 0.0f;
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kView3dBuiltins[] = {
    {BuiltinId::add_light, add_light},
    {BuiltinId::clear_lights, clear_lights},
    {BuiltinId::mesh_hue, mesh_hue},
    {BuiltinId::move_camera, move_camera},
    {BuiltinId::project_3d, project_3d},
    {BuiltinId::reset_material, reset_material},
    {BuiltinId::reset_normal_override, reset_normal_override},
    {BuiltinId::set_ambient, set_ambient},
    {BuiltinId::set_camera, set_camera},
    {BuiltinId::set_camera_pos, set_camera_pos},
    {BuiltinId::set_cel_bands, set_cel_bands},
    {BuiltinId::set_flat_shade, set_flat_shade},
    {BuiltinId::set_material, set_material},
    {BuiltinId::set_normal_override, set_normal_override},
    {BuiltinId::set_projection, set_projection},
    {BuiltinId::set_rim, set_rim},
    {BuiltinId::set_shade_mode, set_shade_mode},
    {BuiltinId::set_shadow_color, set_shadow_color},
    {BuiltinId::set_zdist, set_zdist},
    {BuiltinId::toon_highlight, toon_highlight},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> view3d_builtins() { return kView3dBuiltins; }

}  // namespace kest::builtins
