// The glTF model builtins through the interpreter: loading and the queries
// with their neutral answers, the auto-rig, the draws into the draw list and
// the frame, and draw_mesh's colours.
#include <gtest/gtest.h>

#include <string>

#include "gfx/draw_list.hpp"
#include "gfx/gltf_test_files.hpp"
#include "gfx/temp_dir.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

class ModelsBuiltins : public WindowBuiltinsTest {
 protected:
  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  // Writes the model file and loads it; its index.
  double load(const testing::MeshFile& file, const std::string& path) {
    testing::write_text(path, file.json());
    return ok("gltf_load", {text(path.c_str())}).num();
  }
  std::vector<gfx::DrawItem> take_items() {
    auto state = cell().borrow_mut();
    return std::exchange(state->draw_list.items, {});
  }
  gfx::testing::ScopedWorkDir dir_;
};

TEST_F(ModelsBuiltins, LoadAndQueries) {
  EXPECT_EQ(ok("gltf_load", {text("missing.gltf")}).num(), -1);
  EXPECT_EQ(ok("gltf_load").num(), -1);
  EXPECT_EQ(load(testing::one_triangle(), "tri.gltf"), 0);
  EXPECT_EQ(load(testing::box(0, 0, 0, 1, 1, 1), "box.gltf"), 1);
  EXPECT_EQ(ok("gltf_tris", nums({0})).num(), 1);
  EXPECT_EQ(ok("gltf_tris", nums({1.7})).num(), 12);  // the fraction is dropped
  EXPECT_EQ(ok("gltf_tris", {text("1")}).num(), 12);
  for (const ValueList& none : {ValueList{}, nums({-1}), nums({2}), nums({1e300})}) {
    EXPECT_EQ(ok("gltf_tris", none).num(), 0);
    EXPECT_EQ(ok("gltf_joint_count", none).num(), 0);
    EXPECT_EQ(ok("gltf_anim_count", none).num(), 0);
    EXPECT_EQ(ok("gltf_autorig", none).num(), 0);
  }
  EXPECT_EQ(ok("gltf_joint_name", nums({0, 0})).text(), "");
  EXPECT_EQ(ok("gltf_anim_name", nums({0, 0})).text(), "");
  EXPECT_EQ(ok("gltf_anim_dur", nums({0, 0})).num(), 0);
  EXPECT_EQ(error("gltf_tris", {text("lots")}), "cannot convert 'lots' to number");
  EXPECT_EQ(ok("gltf_autorig", nums({1})).num(), 12);
}

TEST_F(ModelsBuiltins, TriangleWithAnIndexPastTheVertexCountIsSkipped) {
  ok("set_flat_shade", nums({1}));
  ASSERT_EQ(load(testing::box(-1, -1, -1, 1, 1, 1), "box.gltf"), 0);
  testing::MeshFile torn = testing::box(-1, -1, -1, 1, 1, 1);
  torn.indices.insert(torn.indices.begin(), {0, 1, 8});
  ASSERT_EQ(load(torn, "torn.gltf"), 1);
  EXPECT_EQ(ok("gltf_tris", nums({1})).num(), 12);
  ok("gltf_draw", nums({0}));
  const std::size_t whole = take_items().size();
  ASSERT_GT(whole, 0u);
  ok("gltf_draw", nums({1}));
  EXPECT_EQ(take_items().size(), whole);
}

TEST_F(ModelsBuiltins, DrawsPushPartColours) {
  ok("set_flat_shade", nums({1}));
  ASSERT_EQ(load(testing::box(-1, -1, -1, 1, 1, 1, "Wing_Top"), "wing.gltf"), 0);
  ok("gltf_draw", nums({0}));
  std::vector<gfx::DrawItem> items = take_items();
  ASSERT_FALSE(items.empty());
  for (const auto& item : items) EXPECT_EQ(item.colour, 0x4A86E0u);
  // An index equal to the model count, or none at all, draws nothing.
  ok("gltf_draw", nums({1}));
  ok("gltf_draw");
  ok("gltf_pose_draw", nums({1}));
  EXPECT_TRUE(take_items().empty());
  EXPECT_EQ(error("gltf_draw", {num(0), text("x")}), "cannot convert 'x' to number");
}

TEST_F(ModelsBuiltins, PosedModelsDraw) {
  ASSERT_EQ(load(testing::box(-1, 0, -0.5, 1, 4, 0.5), "body.gltf"), 0);
  ok("gltf_draw", nums({0}));
  std::vector<gfx::DrawItem> rest = take_items();
  ASSERT_FALSE(rest.empty());
  // Unrigged, any angles leave the model as it is.
  ok("gltf_pose_draw",
     {num(0), num(0), num(0), num(0), num(1), num(0), Value::list(nums({1, 2, 3}))});
  std::vector<gfx::DrawItem> unrigged = take_items();
  ASSERT_EQ(unrigged.size(), rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(unrigged[i].v[0].x, rest[i].v[0].x);
  // Rigged, a text that is no number counts as 0, and no angles at all is
  // the rest pose again.
  ASSERT_EQ(ok("gltf_autorig", nums({0})).num(), 12);
  ok("gltf_pose_draw", {num(0), num(0), num(0), num(0), num(1), num(0), Value::list({text("x")})});
  std::vector<gfx::DrawItem> posed = take_items();
  ASSERT_EQ(posed.size(), rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_NEAR(posed[i].v[0].x, rest[i].v[0].x, 1e-3);
  // A quarter turn of the spine moves the drawn corners.
  ok("gltf_pose_draw",
     {num(0), num(0), num(0), num(0), num(1), num(0), Value::list(nums({0, 1.5707964, 0}))});
  posed = take_items();
  ASSERT_FALSE(posed.empty());
  bool moved = false;
  for (std::size_t i = 0; i < std::min(posed.size(), rest.size()); ++i) {
    moved = moved || std::abs(posed[i].v[0].x - rest[i].v[0].x) > 1;
  }
  EXPECT_TRUE(moved);
}

TEST_F(ModelsBuiltins, DrawMeshRainbowAndCut) {
  auto list_of = [this](std::initializer_list<double> v) { return Value::list(nums(v)); };
  Value vertices = list_of({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
  ok("draw_mesh",
     {vertices, list_of({0, 1, 2, 1, 3, 2}), num(0), num(0), num(0), num(1), num(1.9)});
  std::vector<gfx::DrawItem> items = take_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].colour, gfx::pack_rgb(130, 194, 65));
  EXPECT_EQ(items[1].colour, gfx::pack_rgb(172, 162, 55));
  // A corner behind the eye (at z = -5): the triangle is cut, never mirrored.
  ok("draw_mesh", {list_of({-1, 0, 1, 1, 0, 1, 3, 1, -6}), list_of({0, 1, 2})});
  items = take_items();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    for (const auto& v : item.v) EXPECT_GE(v.x, 960.0f - 180.0f - 0.01f);
  }
}

TEST_F(ModelsBuiltins, ModelPixels) {
  // The star-coloured model, then the same box through draw_mesh in the
  // same colour: the tone pass treats both frames alike, so their pixels
  // must agree.
  ASSERT_EQ(load(testing::box(-1, -1, -1, 1, 1, 1, "StarBox"), "star.gltf"), 0);
  std::string err = run(R"(
bind start = do {
  open_window(64, 48)
  set_projection(32, 24, 40, 5)
  set_flat_shade(1)
  clear(0, 0, 0)
  gltf_draw(0)
  present()
}
)");
  ASSERT_EQ(err, "");
  const std::uint32_t model = pixel(32, 24) & 0xFFFFFF;
  EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0u);
  EXPECT_GT(model >> 16, model & 0xFF);  // yellow, not background
  err = run(R"(
bind start = do {
  clear(0, 0, 0)
  set_color(255, 210, 77)
  draw_mesh([-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1],
            [0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3])
  present()
}
)");
  ASSERT_EQ(err, "");
  EXPECT_EQ(pixel(32, 24) & 0xFFFFFF, model);
  EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace kest
