/*
 * Tests how draw_mesh_lit turns a mesh into draw items according to its integer mode. Mode 1 gives
 * one line per edge (24 for a cube, 6 for a tetrahedron). Mode 0 gives one triangle item per mesh
 * triangle, and mode 2 gives 36 items for a cube, which is 12 triangles plus 24 lines. Modes 3 and
 * -1 give nothing. Separate cases cover the flat-colour style and clipping against the near plane.
 */
#include "gfx/shape_draw.hpp"

#include <gtest/gtest.h>

namespace kest::gfx {
namespace {

// Scans every item once and counts those whose kind matches.
std::size_t count_kind(const DrawList& list, DrawKind kind) {
  std::size_t n = 0;
  for (const DrawItem& item : list.items) n += item.kind == kind ? 1 : 0;
  return n;
}

TEST(ShapeDraw, ModesPushTheRightItems) {
  Camera camera;
  Scene3d scene;
  ShapeDrawStyle style;
  Mesh cube = *build_shape_mesh("cube", {}, 0, 0, 0);
  Mesh tetra = *build_shape_mesh("tetrahedron", {}, 0, 0, 0);

  DrawList edges;
  draw_mesh_lit(edges, camera, scene, style, cube, 1);
  EXPECT_EQ(edges.items.size(), 24u);
  EXPECT_EQ(count_kind(edges, DrawKind::kLine), 24u);
  DrawList tetra_edges;
  draw_mesh_lit(tetra_edges, camera, scene, style, tetra, 1);
  EXPECT_EQ(tetra_edges.items.size(), 6u);

  DrawList filled;
  draw_mesh_lit(filled, camera, scene, style, cube, 0);
  EXPECT_EQ(filled.items.size(), 12u);
  EXPECT_EQ(count_kind(filled, DrawKind::kShadedTriangle), 12u);
  EXPECT_EQ(filled.items[0].band_count, 4u);

  for (int mode : {3, -1}) {
    DrawList none;
    draw_mesh_lit(none, camera, scene, style, cube, mode);
    EXPECT_TRUE(none.items.empty());
  }
}

TEST(ShapeDraw, ModeTwoPullsEdgesTowardTheViewer) {
  Camera camera;
  Scene3d scene;
  ShapeDrawStyle style;
  style.colour = 0x00FF00;
  Mesh cube = *build_shape_mesh("cube", {}, 0, 0, 0);
  DrawList list;
  draw_mesh_lit(list, camera, scene, style, cube, 2);
  ASSERT_EQ(list.items.size(), 36u);
  // The test expects item 12 to be the line for cube.edges[0], since its sort depth is checked
  // against that edge's endpoints.
  const DrawItem& line = list.items[12];
  ASSERT_EQ(line.kind, DrawKind::kLine);
  EXPECT_EQ(line.colour, 0x00FF00u);
  Vec3 a = cube.positions[cube.edges[0][0]], b = cube.positions[cube.edges[0][1]];
  float mean = (camera.view_depth(a.x, a.y, a.z) + camera.view_depth(b.x, b.y, b.z)) / 2;
  // The line is pulled 0.03 toward the viewer from its endpoints' mean view depth. For example,
  // endpoint depths of 5.0 and 6.0 give a sort_depth of 5.47.
  EXPECT_NEAR(line.sort_depth, mean - 0.03f, 1e-6f);
}

TEST(ShapeDraw, FlatModeUsesTheMaterialColour) {
  Camera camera;
  Scene3d scene;
  ShapeDrawStyle style;
  style.colour = 0x336699;
  // With flat_shade set and shade_mode 0, every triangle must come out as kFlatTriangle carrying
  // exactly style.colour, unchanged by lighting.
  style.flat_shade = true;
  style.shade_mode = 0;
  Mesh cube = *build_shape_mesh("cube", {}, 0, 0, 0);
  DrawList list;
  draw_mesh_lit(list, camera, scene, style, cube, 0);
  ASSERT_EQ(list.items.size(), 12u);
  for (const DrawItem& item : list.items) {
    EXPECT_EQ(item.kind, DrawKind::kFlatTriangle);
    EXPECT_EQ(item.colour, 0x336699u);
  }
}

TEST(ShapeDraw, NearPlaneClipsAndDrops) {
  Camera camera;  // distance 5: the near plane sits at view depth -4.95
  Scene3d scene;
  ShapeDrawStyle style;
  Mesh one;
  one.positions = {{0, 0, -10}, {1, 0, 0}, {0, 1, 0}};
  one.triangles = {{0, 1, 2}};
  // place_mesh with a default transform prepares the hand-built mesh; the shape-mesh tests show it
  // fills one normal per position.
  place_mesh(one, {});
  DrawList quad;
  draw_mesh_lit(quad, camera, scene, style, one, 0);
  EXPECT_EQ(quad.items.size(), 2u);  // one vertex behind: a quadrilateral

  Mesh two = one;
  // With two vertices behind the near plane, only a single triangle is left.
  two.positions = {{0, 0, -10}, {1, 0, -10}, {0, 1, 0}};
  DrawList small;
  draw_mesh_lit(small, camera, scene, style, two, 0);
  EXPECT_EQ(small.items.size(), 1u);

  Mesh at_plane = one;
  // All three vertices sit exactly on the near plane, and the triangle is dropped entirely rather
  // than drawn.
  at_plane.positions = {{0, 0, -4.95f}, {1, 0, -4.95f}, {0, 1, -4.95f}};
  DrawList dropped;
  draw_mesh_lit(dropped, camera, scene, style, at_plane, 0);
  EXPECT_TRUE(dropped.items.empty());
}

}  // namespace
}  // namespace kest::gfx
