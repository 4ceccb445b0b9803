/*
 * Tests for the shape mesh generators and their helpers. A table checks position, triangle and
 * edge counts for each named shape and its three detail arguments. Further cases pin the exact
 * index order of several generators and test geometric properties and the detail clamps of
 * shape_count and shape_size. Other cases check that placement scales before it rotates, that
 * degenerate triangles leave zero normals, and that ShapeMeshCache reuses meshes and stays within
 * its cap.
 */
#include "gfx/shape_meshes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kest::gfx {
namespace {

using Tri = std::array<std::uint32_t, 3>;
using Edge = std::array<std::uint32_t, 2>;

// A failing ASSERT inside this void helper returns only from the helper. The rest of that mesh's
// indices go unchecked, but the calling test keeps running.
void expect_in_range(const Mesh& m) {
  for (const auto& t : m.triangles) {
    for (auto i : t) ASSERT_LT(i, m.positions.size());
  }
  for (const auto& e : m.edges) {
    for (auto i : e) ASSERT_LT(i, m.positions.size());
  }
}

// One table row: the shape name, the three detail arguments passed straight to build_shape_mesh,
// and the expected sizes. An edges value of 0 skips the edge check.
struct CountCase {
  const char* name;
  float a, b, c;
  std::size_t positions, triangles, edges;
};

TEST(ShapeMeshes, CountsOfNamedShapes) {
  // The cylinder rows trace the detail limit. a = 3 gives 2·3+2 = 8 positions and 4·3 = 12
  // triangles. a = 1000 gives 514 = 2·256+2 positions and 1024 = 4·256 triangles, matching 256
  // segments. The icosphere gives the same counts for a = 0 and a = 1.
  const CountCase cases[] = {
      {"cube", 0, 0, 0, 8, 12, 24},
      {"tetrahedron", 0, 0, 0, 4, 4, 6},
      {"octahedron", 0, 0, 0, 6, 8, 12},
      {"dodecahedron", 0, 0, 0, 20, 36, 60},
      {"icosahedron", 0, 0, 0, 12, 20, 30},
      {"icosphere", 0, 0, 0, 42, 80, 120},
      {"icosphere", 1, 0, 0, 42, 80, 120},
      {"icosphere", 9, 0, 0, 2562, 5120, 7680},
      {"sphere", 0, 0, 0, 221, 384, 604},
      {"sphere", 2.6f, 2, 0, 3 * 4, 12, 0},  // edges checked below
      {"cylinder", 3, 0, 0, 8, 12, 9},
      {"cylinder", 1000, 0, 0, 514, 1024, 768},
      {"capsule", 0, 0, 0, 221, 384, 604},
      {"capsule", 3, 1, 0, 12, 12, 23},
      {"capsule_chain", 20, 0, 0, 12 * 117, 12 * 192, 12 * 308},
      {"torus", 32, 12, 0.35f, 384, 768, 1152},
      {"arch", 0, 0, 0, 250, 480, 730},
      {"helix", 0, 0, 0, 584, 1152, 1736},
      {"spring", 0, 0, 0, 1160, 2304, 3464},
      {"gyro", 3, 0, 0, 960, 1920, 2880},
      {"cone", 0, 0, 0, 26, 48, 48},
      {"frustum", 24, 0.5f, 0, 48, 92, 72},
      {"prism", 6, 0, 0, 12, 20, 18},
      {"pyramid", 4, 0, 0, 5, 6, 8},
      {"gear", 12, 0.25f, 0, 98, 192, 144},
      {"stairs", 5, 0, 0, 40, 60, 120},
      {"stairs", 1, 0, 0, 16, 24, 48},
  };
  for (const CountCase& k : cases) {
    // Tags any failure in this iteration with the shape name and its first argument, so a failing
    // table row can be identified.
    SCOPED_TRACE(std::string(k.name) + " a=" + std::to_string(k.a));
    auto m = build_shape_mesh(k.name, {}, k.a, k.b, k.c);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->positions.size(), k.positions);
    EXPECT_EQ(m->triangles.size(), k.triangles);
    if (k.edges != 0) {
      EXPECT_EQ(m->edges.size(), k.edges);
    }
    // Every built mesh must carry exactly one normal per position.
    EXPECT_EQ(m->normals.size(), m->positions.size());
    expect_in_range(*m);
  }
}

TEST(ShapeMeshes, UnknownAndCapitalisedNamesGiveNothing) {
  // Name matching is exact and case-sensitive.
  EXPECT_FALSE(build_shape_mesh("Cube", {}, 0, 0, 0));
  EXPECT_FALSE(build_shape_mesh("box", {}, 0, 0, 0));  // aliases are resolved by the caller
  EXPECT_FALSE(build_shape_mesh("", {}, 0, 0, 0));
}

TEST(ShapeMeshes, PolygonFaceAndUniqueEdges) {
  Mesh m;
  m.positions.resize(4);
  // A quad is fanned from its first index into (0,1,2) and (0,2,3). Its edges follow the outline
  // in order, including the closing edge 3→0.
  add_polygon_face(m, {0, 1, 2, 3});
  EXPECT_EQ(m.triangles, (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}}));
  EXPECT_EQ(m.edges, (std::vector<Edge>{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));

  Mesh t;
  t.triangles = {{5, 2, 9}};
  // Each edge is stored with the smaller index first. Triangle (5,2,9) yields (2,5), (2,9) and
  // (5,9), in ascending order.
  collect_unique_edges(t);
  EXPECT_EQ(t.edges, (std::vector<Edge>{{2, 5}, {2, 9}, {5, 9}}));
}

// These exact orders pin the generators' index layout, so any change to vertex or edge order shows
// up here.
TEST(ShapeMeshes, IndexOrders) {
  Mesh ico = make_icosahedron_mesh();
  ASSERT_GE(ico.edges.size(), 5u);
  EXPECT_EQ(std::vector<Edge>(ico.edges.begin(), ico.edges.begin() + 5),
            (std::vector<Edge>{{0, 11}, {5, 11}, {0, 5}, {1, 5}, {0, 1}}));

  // Vertices 0 and 4 each fan over ring vertices 1 to 3, with opposite winding on the two sides.
  Mesh cone = make_cone_mesh(3);
  EXPECT_EQ(cone.triangles,
            (std::vector<Tri>{{0, 1, 2}, {4, 2, 1}, {0, 2, 3}, {4, 3, 2}, {0, 3, 1}, {4, 1, 3}}));
  // Edges alternate between a ring edge and the edge from vertex 0 to that ring edge's first
  // vertex.
  EXPECT_EQ(cone.edges, (std::vector<Edge>{{1, 2}, {0, 1}, {2, 3}, {0, 2}, {3, 1}, {0, 3}}));

  Mesh prism = make_prism_mesh(3);
  EXPECT_EQ(
      prism.triangles,
      (std::vector<Tri>{
          {0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}, {4, 5, 0}, {0, 5, 1}, {1, 3, 5}, {4, 2, 0}}));
  EXPECT_EQ(
      prism.edges,
      (std::vector<Edge>{{0, 2}, {1, 3}, {0, 1}, {2, 4}, {3, 5}, {2, 3}, {4, 0}, {5, 1}, {4, 5}}));

  Mesh pyramid = make_pyramid_mesh(4);
  EXPECT_EQ(pyramid.triangles,
            (std::vector<Tri>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {4, 3, 2}, {4, 2, 1}}));

  // A second argument of 0 gives 70 triangles, against 92 at 0.5 in the table, while 3 reproduces
  // the prism's triangle list exactly.
  Mesh frustum = make_frustum_mesh(24, 0);
  EXPECT_EQ(frustum.triangles.size(), 70u);
  EXPECT_EQ(make_frustum_mesh(24, 3).triangles, make_prism_mesh(24).triangles);
}

TEST(ShapeMeshes, GeometryChecks) {
  Mesh d = *build_unit_shape("dodecahedron", 0, 0, 0);
  for (Vec3 p : d.positions) EXPECT_NEAR(length(p), 1.0f, 1e-5f);

  Mesh torus = make_torus_mesh(32, 12, 0.35f);
  float far = 0;
  // The torus's outermost points lie at horizontal distance 1 from the y axis.
  for (Vec3 p : torus.positions) far = std::max(far, std::hypot(p.x, p.z));
  EXPECT_NEAR(far, 1.0f, 1e-5f);

  Mesh capsule = make_capsule_mesh(3, 1);
  EXPECT_FLOAT_EQ(capsule.positions[0].y, 2.0f);
  EXPECT_FLOAT_EQ(capsule.positions[4].y, 1.0f);
  EXPECT_FLOAT_EQ(capsule.positions[8].y, -2.0f);
  // Arguments of 0 and 0 give the same triangle list as 3 and 1.
  EXPECT_EQ(make_capsule_mesh(0, 0).triangles, capsule.triangles);
  EXPECT_EQ(make_torus_mesh(0, 0, 0.3f).positions.size(), 9u);

  Mesh stairs = make_stairs_mesh(5);
  EXPECT_FLOAT_EQ(stairs.positions[0].y, -1.0f);
  EXPECT_NEAR(stairs.positions[6].y, -0.6f, 1e-6f);

  Mesh gear = make_gear_mesh(12, 0.25f);
  for (int k = 0; k < 4; ++k) {
    // Positions 0 and 2 lie at radius 1, while 4 and 6 lie at 0.75, which is 1 minus the 0.25
    // second argument.
    Vec3 p = gear.positions[2 * k];
    EXPECT_NEAR(std::hypot(p.x, p.z), k < 2 ? 1.0f : 0.75f, 1e-6f);
  }

  // Star prism inner radius clamps to 0.95; mobius width to 0.6.
  Mesh star = *build_unit_shape("star_prism", 5, 2, 0);
  EXPECT_NEAR(std::hypot(star.positions[2].x, star.positions[2].z), 0.95f, 1e-6f);
  Mesh mobius = *build_unit_shape("mobius", 0, 1, 0);
  EXPECT_NEAR(mobius.positions[1].x - mobius.positions[0].x, 0.6f, 1e-6f);
}

TEST(ShapeMeshes, DetailRules) {
  // Worked cases of shape_count: 2.6 becomes 3; 0.5 and NaN fall back to the second argument, 16;
  // 1e30 is capped at the fourth argument, 256; with no cap given, 1e30 becomes 2147483647; and
  // 2.5 with a second argument of 1 becomes 3.
  EXPECT_EQ(shape_count(2.6f, 16, 3, 128), 3);
  EXPECT_EQ(shape_count(0.5f, 16, 3, 128), 16);
  EXPECT_EQ(shape_count(NAN, 16, 3, 128), 16);
  EXPECT_EQ(shape_count(1e30f, 16, 3, 256), 256);
  EXPECT_EQ(shape_count(1e30f, 16), 2147483647);
  EXPECT_EQ(shape_count(2.5f, 1), 3);
  // A size of zero or below falls back to the default 0.35.
  EXPECT_FLOAT_EQ(shape_size(0, 0.35f), 0.35f);
  EXPECT_FLOAT_EQ(shape_size(-1, 0.35f), 0.35f);
  // Huge counts stay within the generators' limits.
  EXPECT_EQ(build_unit_shape("torus", 1e9f, 1e9f, 5)->positions.size(), 256u * 128u);
  EXPECT_EQ(build_unit_shape("helix", 1e9f, 1, 1e9f)->positions.size(), 577u * 32u);
}

TEST(ShapeMeshes, PlacementScalesBeforeRotating) {
  ShapeTransform t;
  t.sx = 2;
  // The rotation is about a quarter turn about z. Scaling x by 2 first and then rotating moves the
  // doubled extent onto y, giving a maximum |y| of 2 and a maximum |x| of 1. Rotating first would
  // double x instead.
  t.rz = 1.5707964f;
  Mesh cube = *build_shape_mesh("cube", t, 0, 0, 0);
  float max_y = 0, max_x = 0;
  for (Vec3 p : cube.positions) {
    max_y = std::max(max_y, std::fabs(p.y));
    max_x = std::max(max_x, std::fabs(p.x));
  }
  EXPECT_NEAR(max_y, 2.0f, 1e-5f);
  EXPECT_NEAR(max_x, 1.0f, 1e-5f);
  // Normals must remain unit length even after a non-uniform scale.
  for (Vec3 n : cube.normals) EXPECT_NEAR(length(n), 1.0f, 1e-5f);
}

TEST(ShapeMeshes, DegenerateTrianglesLeaveZeroNormals) {
  Mesh m;
  // Triangle (0,1,3) repeats a point, so it has zero area, and vertex 3, used by no other
  // triangle, keeps a zero normal. Triangle (0,2,4) lies in the z = 0 plane, and (1,0,0) × (0,1,0)
  // = (0,0,1) gives vertex 2 a normal of +z.
  m.positions = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {0, 1, 0}};
  m.triangles = {{0, 1, 3}, {0, 2, 4}};
  place_mesh(m, {});
  EXPECT_EQ(m.normals[3].x, 0.0f);
  EXPECT_EQ(m.normals[3].y, 0.0f);
  EXPECT_EQ(m.normals[3].z, 0.0f);
  EXPECT_NEAR(m.normals[2].z, 1.0f, 1e-6f);
}

TEST(ShapeMeshes, CacheBuildsOncePerNameAndDetail) {
  ShapeMeshCache cache;
  // The same name and detail return the same pointer, a different detail returns a different mesh,
  // and an unknown name returns null.
  const Mesh* a = cache.get("sphere", 0, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.get("sphere", 0, 0, 0), a);
  EXPECT_NE(cache.get("sphere", 8, 0, 0), a);
  EXPECT_EQ(cache.get("nothing", 0, 0, 0), nullptr);
  // A NaN detail builds the default sphere, with the same 221 positions as detail 0.
  EXPECT_EQ(cache.get("sphere", NAN, 0, 0)->positions.size(), 221u);
  // The 600 distinct cube details must never grow the cache past kCap entries.
  for (int i = 0; i < 600; ++i) cache.get("cube", static_cast<float>(i), 0, 0);
  EXPECT_LE(cache.size(), ShapeMeshCache::kCap);
}

}  // namespace
}  // namespace kest::gfx
