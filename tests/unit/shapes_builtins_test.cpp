// The shape builtin through the interpreter: names and aliases, modes, the
// argument conversions, and pixel probes of a small gallery after present.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "builtins/names.hpp"
#include "gfx/draw_list.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

class ShapesBuiltins : public WindowBuiltinsTest {
 protected:
  ValueList nums(std::initializer_list<double> values) {
    ValueList out;
    for (double v : values) out.push_back(num(v));
    return out;
  }
  std::size_t items() { return cell().borrow()->draw_list.items.size(); }
  std::size_t take_items() {
    auto state = cell().borrow_mut();
    std::size_t n = state->draw_list.items.size();
    state->draw_list.items.clear();
    return n;
  }
};

TEST_F(ShapesBuiltins, NamesAliasesAndModes) {
  ok("cube");
  EXPECT_EQ(take_items(), 12u);
  ok("box");
  EXPECT_EQ(take_items(), 12u);
  ok("d4");
  EXPECT_EQ(take_items(), 4u);
  ok("set_color", nums({255, 0, 0}));
  ok("cube", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 1}));
  {
    auto state = cell().borrow();
    ASSERT_EQ(state->draw_list.items.size(), 24u);
    for (const auto& item : state->draw_list.items) {
      EXPECT_EQ(item.kind, gfx::DrawKind::kLine);
      EXPECT_EQ(item.colour, 0xFF0000u);
    }
  }
  take_items();
  ok("tetrahedron", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(take_items(), 6u);
  ok("cube", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 2}));
  EXPECT_EQ(take_items(), 36u);
  for (double mode : {3.0, -1.0, 1e12}) {
    ok("cube", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, mode}));
    EXPECT_EQ(items(), 0u);
  }
  ok("cube", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 1.9}));  // truncated to 1
  EXPECT_EQ(take_items(), 24u);
}

// Faces and edges take the material's albedo when a material is set, else
// the drawing colour; white until a script sets either.
TEST_F(ShapesBuiltins, FacesAndEdgesTakeTheColourOrTheMaterial) {
  auto colours = [&] {
    std::set<std::uint32_t> out;
    auto state = cell().borrow_mut();
    for (const auto& item : state->draw_list.items) out.insert(item.colour);
    state->draw_list.items.clear();
    return out;
  };
  const ValueList filled_and_edges = nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 2});
  ok("set_shade_mode", nums({0}));
  ok("set_flat_shade", nums({1}));
  ok("cube", filled_and_edges);
  EXPECT_EQ(colours(), (std::set<std::uint32_t>{0xFFFFFF}));
  ok("set_color", nums({255, 0, 0}));
  ok("cube", filled_and_edges);
  EXPECT_EQ(colours(), (std::set<std::uint32_t>{0xFF0000}));
  ok("set_material", {text("albedo"), num(0x00FF00)});
  ok("cube", filled_and_edges);
  EXPECT_EQ(colours(), (std::set<std::uint32_t>{0x00FF00}));
  ok("set_material", {text("albedo"), num(4294967295.0)});  // stored unmasked, drawn as white
  ok("cube", filled_and_edges);
  EXPECT_EQ(colours(), (std::set<std::uint32_t>{0xFFFFFF}));
  ok("reset_material");
  ok("cube", filled_and_edges);
  EXPECT_EQ(colours(), (std::set<std::uint32_t>{0xFF0000}));

  // Smooth faces are shaded from the same colour: red faces have no green.
  ok("set_flat_shade", nums({0}));
  ok("set_shade_mode", nums({2}));
  ok("set_color", nums({255, 255, 255}));
  ok("cube");
  const std::set<std::uint32_t> white = colours();
  ok("set_color", nums({255, 0, 0}));
  ok("cube");
  const std::set<std::uint32_t> red = colours();
  EXPECT_NE(white, red);
  std::uint32_t green_white = 0, green_red = 0;
  for (std::uint32_t c : white) green_white = std::max(green_white, (c >> 8) & 0xFF);
  for (std::uint32_t c : red) green_red = std::max(green_red, (c >> 8) & 0xFF);
  EXPECT_LT(green_red, green_white);
}

TEST_F(ShapesBuiltins, EveryNameDrawsInEveryMode) {
  for (std::uint8_t code = 1; code <= kShapeCount; ++code) {
    std::string name(shape_name(code));
    SCOPED_TRACE(name);
    for (double mode : {0.0, 1.0, 2.0}) {
      ok(name, nums({0, 0, 0, 1, 1, 1, 0.3, 0.2, 0.1, mode}));
      EXPECT_GT(take_items(), 0u);
    }
  }
}

TEST_F(ShapesBuiltins, ConversionFailuresDrawNothing) {
  ValueList args = nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1});
  args.push_back(text("lots"));
  EXPECT_EQ(error("sphere", std::move(args)), "cannot convert 'lots' to number");
  EXPECT_EQ(items(), 0u);
}

TEST_F(ShapesBuiltins, DetailIsClamped) {
  ok("cylinder", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1e9}));
  EXPECT_EQ(take_items(), 3u * 256u);  // 256 segments, three edges each
  ok("icosphere", nums({0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 9}));
  EXPECT_EQ(take_items(), 5120u);
}

TEST_F(ShapesBuiltins, DrawMeshListsAndColours) {
  auto list_of = [](std::initializer_list<Value> values) { return Value::list(ValueList(values)); };
  // Seven numbers make two vertices; a triangle naming vertex 2 is skipped.
  ok("draw_mesh", {list_of({num(0), num(0), num(0), num(1), num(0), num(0), num(7)}),
                   list_of({num(0), num(1), num(2)})});
  EXPECT_EQ(items(), 0u);
  // "1.5" reads 1.5 and "x" reads 0; mode 1 colours triangle 0 with red 130.
  ok("draw_mesh",
     {list_of({num(0), num(0), num(0), text("1.5"), num(0), num(0), num(0), text("x"), num(1)}),
      list_of({num(0), num(1), num(2)}), num(0), num(0), num(0), num(1), num(1)});
  {
    auto state = cell().borrow();
    ASSERT_EQ(state->draw_list.items.size(), 1u);
    EXPECT_EQ(state->draw_list.items[0].colour >> 16, 130u);
  }
  take_items();
  ok("draw_mesh", {num(1)});
  EXPECT_EQ(items(), 0u);
}

TEST_F(ShapesBuiltins, GalleryPixels) {
  std::string err = run(R"(
bind start = do {
  open_window(96, 48)
  set_projection(48, 24, 80, 5)
  clear(0, 0, 0)
  add_light(0, 0, -5, 255, 255, 255, 1, 0)
  sphere(-1.5, 0, 0, 0.5, 0.5, 0.5)
  set_color(255, 0, 0)
  cube(0, 0, 0, 0.4, 0.4, 0.4, 0, 0, 0, 1)
  set_color(0, 0, 255)
  torus(1.5, 0, 0, 0.8, 0.8, 0.8, 1.5707964, 0, 0, 2)
  present()
}
)");
  ASSERT_EQ(err, "");
  // Lit sphere around (24, 24): lit, not black.
  std::uint32_t sphere = pixel(24, 24);
  EXPECT_GT(sphere & 0xFF, 40u);
  EXPECT_GT((sphere >> 8) & 0xFF, 40u);
  // Wire cube: a red outline left of the centre, nothing inside.
  EXPECT_EQ(pixel(48, 24) & 0xFFFFFF, 0u);
  bool red = false;
  for (int x = 38; x <= 44; ++x) red = red || (pixel(x, 24) & 0xFFFFFF) == 0xFF0000u;
  EXPECT_TRUE(red);
  // Torus facing the viewer around (72, 24): blue edges on its faces, hole empty.
  EXPECT_EQ(pixel(72, 24) & 0xFFFFFF, 0u);
  bool blue = false, face = false;
  for (int y = 10; y < 38; ++y) {
    for (int x = 58; x < 87; ++x) {
      std::uint32_t c = pixel(x, y) & 0xFFFFFF;
      blue = blue || c == 0x0000FFu;
      face = face || (c != 0 && c != 0x0000FFu);
    }
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(face);
  EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace kest
