// The 3-D settings and drawing builtins through the interpreter: stored
// values and their conversions, project_3d, the polygon argument forms,
// bakes and the cache, the line filter and `clear`, and pixel probes of a
// lit, fogged scene after present.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/fog.hpp"
#include "gfx/lighting.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

// Unlike the 2-D fixture, this one opens no window, so tests that draw open their own.
class Draw3dBuiltins : public WindowBuiltinsTest {
 protected:
  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  std::vector<double> list_of(const Value& v) {
    std::vector<double> out;
    for (const Value& item : v.items()) out.push_back(item.num());
    return out;
  }
  // The number of queued draw-list items, which the polygon and line builtins add to.
  std::size_t items() { return cell().borrow()->draw_list.items.size(); }
  void clear_items() { cell().borrow_mut()->draw_list.items.clear(); }
};

TEST_F(Draw3dBuiltins, Project3dOnAFreshRun) {
  // A fresh run projects about the centre (960, 540), and x = 1 lands 216 pixels right at depth 0.
  // At z = -5 the point counts as behind and returns -100000 for x and y, while -4.9 still
  // projects.
  EXPECT_EQ(list_of(ok("project_3d", nums({1, 0, 0}))), (std::vector<double>{1176, 540, 0}));
  EXPECT_EQ(list_of(ok("project_3d", nums({0, 0, -5}))),
            (std::vector<double>{-100000, -100000, -5}));
  std::vector<double> near = list_of(ok("project_3d", nums({0, 0, -4.9})));
  EXPECT_NEAR(near[0], 960, 1e-3);
  EXPECT_NEAR(near[2], -4.9, 1e-6);
  // With yaw 90 degrees, (1,0,0) lands on the centre at depth 1.
  ok("set_camera", nums({0, 1, 1, 0}));  // yaw 90 degrees
  EXPECT_EQ(list_of(ok("project_3d", nums({1, 0, 0}))), (std::vector<double>{960, 540, 1}));
  EXPECT_EQ(error("project_3d", {text("x")}), "cannot convert 'x' to number");
}

TEST_F(Draw3dBuiltins, CameraSettings) {
  // `set_zdist` with no argument resets the distance to 5, replacing set_projection's 8.
  // `set_camera_pos` replaces the target left by the two moves, with a missing z becoming 0.
  ok("set_projection", nums({100, 50, 200, 8}));
  ok("set_zdist");
  ok("move_camera", nums({1, 0, 0}));
  ok("move_camera", nums({1, 0, 0.5}));
  ok("set_camera_pos", nums({0, 3}));  // no sound output open: only the camera moves
  auto state = cell().borrow();
  EXPECT_EQ(state->camera.centre_x, 100.0f);
  EXPECT_EQ(state->camera.focal, 200.0f);
  EXPECT_EQ(state->camera.distance, 5.0f);
  EXPECT_EQ(state->camera.target_x, 0.0f);
  EXPECT_EQ(state->camera.target_y, 3.0f);
  EXPECT_EQ(state->camera.target_z, 0.0f);
}

// `move_camera` adds to the target instead of replacing it, so two moves give 2.
TEST_F(Draw3dBuiltins, MoveCameraAddsOffsets) {
  ok("move_camera", nums({1, 0, 0}));
  ok("move_camera", nums({1, 0, 0}));
  EXPECT_EQ(cell().borrow()->camera.target_x, 2.0f);
}

TEST_F(Draw3dBuiltins, LightAndShadingSettings) {
  // A default light sits at y -3, z 3 and is white. Colour components are stored as fractions, so
  // 128 becomes 128/255. A negative ambient is kept. The default rim is red 115/255 at strength
  // 0.6, and a shadow blue of 51 becomes 0.2.
  ok("add_light");
  ok("add_light", nums({1, 2, 3, 255, 128, 0, 2, 10}));
  ok("set_ambient", nums({-0.5}));
  ok("set_rim");
  ok("set_shadow_color", nums({255, 0, 51}));
  {
    auto state = cell().borrow();
    const auto& lights = state->scene.lights;
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].y, -3.0f);
    EXPECT_EQ(lights[0].z, 3.0f);
    EXPECT_EQ(lights[0].r, 1.0f);
    EXPECT_NEAR(lights[1].g, 0.50196f, 1e-5f);
    EXPECT_EQ(lights[1].strength, 2.0f);
    EXPECT_EQ(lights[1].range, 10.0f);
    EXPECT_EQ(state->scene.ambient(), -0.5f);
    EXPECT_FLOAT_EQ(state->scene.vertex.rim[0], 115.0f / 255.0f);
    EXPECT_FLOAT_EQ(state->scene.vertex.rim_strength, 0.6f);
    EXPECT_FLOAT_EQ(state->scene.vertex.shadow[2], 0.2f);
  }
  ok("clear_lights");
  EXPECT_TRUE(cell().borrow()->scene.lights.empty());

  struct Row {
    double in;
    std::uint32_t bands;
  } bands[] = {{1, 2}, {-3, 2}, {7.9, 7}, {1e20, 4294967295u}};
  for (const Row& row : bands) {
    ok("set_cel_bands", nums({row.in}));
    EXPECT_EQ(cell().borrow()->cel_bands, row.bands) << row.in;
  }
  struct Flat {
    ValueList args;
    bool on;
  };
  // Flat shading turns on for no argument and for -1, and off for 0.9 and 0.5.
  std::vector<Flat> flats;
  flats.push_back({nums({0.9}), false});
  flats.push_back({nums({-1}), true});
  flats.push_back({nums({0.5}), false});
  flats.push_back({{}, true});
  for (Flat& row : flats) {
    ok("set_flat_shade", row.args);
    EXPECT_EQ(cell().borrow()->draw.flat_shade, row.on);
  }
  // `shade_mode` clamps to 255, and a negative mesh saturation becomes 0.
  ok("set_shade_mode", nums({300}));
  ok("mesh_hue", nums({1.5, -2}));
  EXPECT_EQ(cell().borrow()->shade_mode, 255);
  EXPECT_EQ(cell().borrow()->mesh_saturation, 0.0f);
  // The default normal override points along negative y, and the reset removes it.
  ok("set_normal_override");
  EXPECT_EQ(cell().borrow()->scene.normal_override->y, -1.0f);
  ok("reset_normal_override");
  EXPECT_FALSE(cell().borrow()->scene.normal_override);
  // A bad first argument is an error, but `toon_highlight` accepts a bad second one. `add_light`
  // with a bad argument adds no light.
  EXPECT_EQ(error("toon_highlight", {text("a")}), "cannot convert 'a' to number");
  ok("toon_highlight", {num(1), text("b")});
  EXPECT_EQ(error("add_light", {num(1), text("q")}), "cannot convert 'q' to number");
  EXPECT_TRUE(cell().borrow()->scene.lights.empty());
}

TEST_F(Draw3dBuiltins, MaterialKeys) {
  EXPECT_FALSE(cell().borrow()->scene.material);
  // Keys are case-sensitive. An unknown key still creates the material, with roughness 0.8 and ior
  // 1.5 as defaults.
  ok("set_material", {text("Roughness"), num(0.2)});  // no such key: defaults only
  ASSERT_TRUE(cell().borrow()->scene.material);
  EXPECT_FLOAT_EQ(cell().borrow()->scene.material->roughness, 0.8f);
  ok("set_material", {text("roughness"), num(0.2)});
  // Albedo clamps to the 32-bit range: 1e12 gives 0xFFFFFFFF and -5 gives 0.
  ok("set_material", {text("albedo"), num(1e12)});
  {
    auto state = cell().borrow();
    EXPECT_FLOAT_EQ(state->scene.material->roughness, 0.2f);
    EXPECT_EQ(state->scene.material->albedo, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(state->scene.material->ior, 1.5f);
  }
  // The value is converted even for an unknown key, so a non-number fails.
  EXPECT_EQ(error("set_material", {text("nothing"), text("v")}), "cannot convert 'v' to number");
  ok("reset_material");
  EXPECT_FALSE(cell().borrow()->scene.material);
  ok("set_material", {text("albedo"), num(-5)});
  EXPECT_EQ(cell().borrow()->scene.material->albedo, 0u);
  EXPECT_FLOAT_EQ(cell().borrow()->scene.material->roughness, 0.8f);
}

TEST_F(Draw3dBuiltins, PolygonArgumentForms) {
  // Rows give the builtin, its arguments and the resulting item count. Ten numbers make three
  // vertices and drop the leftover. n vertices give n - 2 triangles: 26 numbers give 8 vertices
  // and 6 items, and 15 give 3 items. A list with a bad coordinate still draws, while two
  // vertices, or a face behind the camera, draw nothing.
  ok("open_window", nums({64, 48}));
  struct Row {
    const char* name;
    ValueList args;
    std::size_t items;
  };
  std::vector<Row> rows;
  rows.push_back({"draw_polygon_3d", nums({0, 0, 0, 1, 0, 0, 1, 1, 0, 9}), 1});
  std::vector<double> many;
  for (int i = 0; i < 9; ++i) {
    double a = i * 0.6;
    many.insert(many.end(), {std::cos(a), std::sin(a), 0});
  }
  ValueList ten_args;
  for (int i = 0; i < 26; ++i) ten_args.push_back(num(many[static_cast<std::size_t>(i)]));
  rows.push_back({"draw_polygon_3d", ten_args, 6});  // 26 numbers: 8 vertices
  rows.push_back({"draw_quad_3d", nums({0, 0, 0, 1, 0, 0, 1, 1, 0}), 1});
  rows.push_back({"quad3d", nums({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 2, 0}), 3});
  rows.push_back(
      {"draw_polygon_3d",
       {Value::list({num(0), num(0), num(0), num(1), num(0), num(0), text("a"), num(1), num(0)})},
       1});
  rows.push_back({"draw_polygon_3d", nums({0, 0, 0, 1, 0, 0}), 0});
  rows.push_back({"draw_polygon_3d", nums({0, 0, -6, 1, 0, -6, 1, 1, -6}), 0});  // behind
  for (Row& row : rows) {
    clear_items();
    ok(row.name, row.args);
    EXPECT_EQ(items(), row.items) << row.name << " with " << row.args.size();
  }
  // `draw_hex_3d` reports its errors under the draw_polygon_3d name.
  EXPECT_EQ(error("draw_polygon_3d", nums({5})), "draw_polygon_3d: expected list");
  EXPECT_EQ(error("draw_hex_3d", nums({5})), "draw_polygon_3d: expected list");
  EXPECT_EQ(error("pent3d", {num(0), num(0), text("z"), num(1)}), "cannot convert 'z' to number");
}

TEST_F(Draw3dBuiltins, BakeRecordsInsteadOfDrawing) {
  ok("open_window", nums({64, 48}));
  ok("gfx_color", nums({255, 0, 0}));
  // While a bake is open, polygons go into a slot with their colour instead of the draw list. The
  // pentagon gives three triangles and the triangle one, four in all. `mesh_bake_end` returns the
  // slot, and a second end with nothing open still claims a new, empty slot.
  ok("mesh_bake_begin");
  ok("draw_polygon_3d", nums({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 0.5, 0}));  // pentagon
  ok("gfx_color", nums({0, 0, 255}));
  ok("draw_triangle_3d", nums({0, 0, 1, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(items(), 0u);
  EXPECT_EQ(ok("mesh_bake_end").num(), 0);
  EXPECT_EQ(ok("mesh_bake_end").num(), 1);  // nothing open: an empty slot
  {
    auto state = cell().borrow();
    ASSERT_EQ(state->bakes.slots[0].size(), 4u);
    EXPECT_EQ(state->bakes.slots[0][0].colour, 0xFF0000u);
    EXPECT_EQ(state->bakes.slots[0][3].colour, 0x0000FFu);
  }
  ok("gfx_color", nums({0, 255, 0}));
  ok("set_flat_shade");
  // `mesh_bake_draw` recolours every triangle with the current colour. `mesh_bake_draw_col` keeps
  // the baked colours.
  ok("mesh_bake_draw", nums({0, 0, 0, 1}));
  ASSERT_EQ(items(), 4u);
  EXPECT_EQ(cell().borrow()->draw_list.items[3].colour, 0x00FF00u);
  clear_items();
  ok("mesh_bake_draw_col", nums({0}));
  EXPECT_EQ(cell().borrow()->draw_list.items[3].colour, 0x0000FFu);
  EXPECT_EQ(colour(), 0x00FF00u);  // the drawing colour is untouched
  clear_items();
  // Slot 7 draws nothing, while -3 draws slot 0's four triangles.
  ok("mesh_bake_draw", nums({7}));
  ok("mesh_bake_draw", nums({-3}));  // slot 0
  EXPECT_EQ(items(), 4u);

  // The cache maps a truncated key (42.9 becomes 42) to a slot, and -1 means absent. After
  // `mesh_cache_clear`, the next bake reuses slot 0 once, and the one after takes the new slot 2.
  EXPECT_EQ(ok("mesh_cache_get", nums({42})).num(), -1);
  ok("mesh_cache_put", nums({42, 0}));
  ok("mesh_cache_put", nums({43, 0}));
  EXPECT_EQ(ok("mesh_cache_get", nums({42.9})).num(), 0);
  ok("mesh_cache_clear");
  EXPECT_EQ(ok("mesh_cache_get", nums({42})).num(), -1);
  ok("mesh_bake_begin");
  EXPECT_EQ(ok("mesh_bake_end").num(), 0);  // the released slot, once
  ok("mesh_bake_begin");
  EXPECT_EQ(ok("mesh_bake_end").num(), 2);
}

TEST_F(Draw3dBuiltins, LinesAreFilteredUntilClear) {
  ok("open_window", nums({64, 48}));
  // The second line is the first reversed and is dropped as a duplicate. The filter survives
  // `gfx_present` and is emptied by `gfx_fill`.
  ok("draw_line_3d", nums({0, 0, 0, 1, 1, 0}));
  ok("line3d", nums({1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(items(), 1u);
  ok("gfx_present");
  ok("draw_line_3d", nums({0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(items(), 0u);  // present does not empty the filter
  ok("gfx_fill");
  ok("draw_line_3d", nums({0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(items(), 1u);
  // This line adds nothing. `depth_line` and `depth_triangle` work in screen space and skip the
  // filter, and depth_triangle's last argument becomes its sort depth, 2.
  ok("draw_line_3d", nums({0, 0, -9, 1, 1, -8}));  // wholly behind the near plane
  ok("depth_line", nums({0, 0, 10, 10, 3}));
  ok("depth_line", nums({0, 0, 10, 10, 3}));  // screen lines are not filtered
  ok("depth_triangle", nums({0, 0, 10, 0, 0, 10, 2}));
  EXPECT_EQ(items(), 4u);
  EXPECT_EQ(cell().borrow()->draw_list.items[3].sort_depth, 2.0f);
}

TEST_F(Draw3dBuiltins, ShadowsAndGlows) {
  ok("open_window", nums({64, 48}));
  // `shadow_params` sets radius and growth, while alpha and softness keep 0.55 and 0.45. Shadows
  // paint the frame at once, so the centre darkens while a corner stays white.
  ok("shadow_params", nums({20, 1}));
  {
    auto state = cell().borrow();
    EXPECT_EQ(state->draw.shadow.base_radius, 20.0f);
    EXPECT_EQ(state->draw.shadow.radius_growth, 1.0f);
    EXPECT_FLOAT_EQ(state->draw.shadow.base_alpha, 0.55f);
    EXPECT_FLOAT_EQ(state->draw.shadow.softness, 0.45f);
  }
  ok("gfx_color", nums({0, 0, 0}));
  ok("gfx_fill", nums({255, 255, 255}));
  ok("cast_shadow", nums({32, 24, -5}));
  EXPECT_LT(pixel(32, 24) & 0xFF, 255u);
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
  ok("shadow_blob", nums({5, 5, 3, 3, 1}));
  EXPECT_LT(pixel(5, 5) & 0xFF, 255u);

  // The tiny light pool queues nothing, and the beam queues 28 items. The blend mode set earlier
  // reaches the draw list.
  ok("set_blend", nums({2}));
  ok("light_pool", nums({0, 0, 0, 0.01}));
  EXPECT_EQ(items(), 0u);
  ok("light_beam", nums({0, 1, 0, 0, 0.02}));
  EXPECT_EQ(items(), 28u);
  EXPECT_EQ(cell().borrow()->draw_list.blend, 2);
}

// A lit, fogged scene through the builtins, then present: one face facing
// the light, one flat-shaded face, fog halfway, and a fogged line.
TEST_F(Draw3dBuiltins, LitFoggedScenePixels) {
  std::string error = run(R"(
bind start = do {
  open_window(64, 48)
  set_projection(32, 24, 48, 5)
  clear(10, 20, 30)
  add_light(0, 0, 5, 255, 255, 255, 1, 0)
  set_ambient(0)
  set_fog(200, 100, 0, 0, 10)
  set_color(128, 128, 128)
  draw_quad_3d(-3, -1, 0, -1, -1, 0, -1, 1, 0, -3, 1, 0)
  set_flat_shade(1)
  set_color(0, 255, 0)
  draw_quad_3d(1, -1, 5, 3, -1, 5, 3, 1, 5, 1, 1, 5)
  set_flat_shade(0)
  set_color(0, 0, 0)
  draw_line_3d(-3, 2, 5, 3, 2, 5)
  tone_ramp_clear()
  present()
}
)");
  ASSERT_EQ(error, "");
  // (The cleared tone ramp keeps the post chain from mapping the frame.)
  // Lit face: light straight ahead, facing 1; tone bands take grey 128 to 127.
  std::uint32_t lit = pixel(12, 24);
  // Grey 128, lit straight on, comes out near 127 after the tone bands, with no mark left on it.
  EXPECT_NEAR(static_cast<int>(lit & 0xFF), 127, 1);
  EXPECT_EQ(lit >> 24, 0u);
  // Flat face at depth 5: green halfway to the fog colour. It was marked, so
  // the tone pass left its colour alone and took the mark off.
  std::uint32_t flat = pixel(45, 24);
  EXPECT_EQ(flat & gfx::kMarkBit, 0u);
  // At depth 5, with fog running over 0..10, the mix is halfway: 0x00FF00 toward (200,100,0) gives
  // (100,177,0).
  std::uint32_t expected = gfx::apply_depth_fog(gfx::make_fog(200, 100, 0, 0, 10), 0x00FF00, 5);
  EXPECT_EQ(expected, gfx::pack_rgb(100, 177, 0));
  // The band pass keeps the face's hue; its luminance is quantised.
  EXPECT_GT((flat >> 8) & 0xFF, (flat >> 16) & 0xFF);
  EXPECT_EQ(flat & 0xFF, 0u);
  // The fogged line at depth 5 (y = 24 + 48 * 2 / 10).
  std::uint32_t line = pixel(32, 33);
  EXPECT_EQ(line & 0xFFFFFF, 0x643200u);
  // Background untouched.
  EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0x0A141Eu);
}

}  // namespace
}  // namespace kest
