// Ready-made solids by name: the mesh record, the shared building steps, the
// generators of every named shape in its unit frame, the placement pass
// (transform and vertex normals) and a small cache of unit-frame meshes keyed
// by name and detail numbers, so scenes that draw many shapes per frame do
// not rebuild them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gfx/lighting.hpp"

namespace kest::gfx {

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<std::array<std::uint32_t, 2>> edges;
  std::vector<Vec3> normals;
};

// Position, scale and rotation about x, y, z (radians).
struct ShapeTransform {
  float x = 0, y = 0, z = 0;
  float sx = 1, sy = 1, sz = 1;
  float rx = 0, ry = 0, rz = 0;
};

// Fan triangles (i0, i(k-1), ik) and the closed outline edges.
void add_polygon_face(Mesh& mesh, std::initializer_list<std::uint32_t> face);
// Every undirected triangle side once, (min, max), in order of first use.
void collect_unique_edges(Mesh& mesh);
// Appends positions, triangles and edges with indices raised; no normals.
void append_mesh(Mesh& dst, const Mesh& src);
using MidpointCache = std::unordered_map<std::uint64_t, std::uint32_t>;
std::uint32_t subdivision_midpoint(Mesh& mesh, std::uint32_t i, std::uint32_t j,
                                   MidpointCache& cache);
Mesh icosahedron_base();

Mesh make_icosahedron_mesh();
Mesh make_capsule_mesh(std::int32_t segments, std::int32_t rings);
Mesh make_torus_mesh(std::int32_t segments, std::int32_t tube_segments, float tube_radius);
Mesh make_arch_mesh(std::int32_t segments, float tube_radius);
Mesh make_helix_mesh(std::int32_t turns, std::int32_t tube_segments, float tube_radius);
Mesh make_gyro_mesh(std::int32_t rings);
Mesh make_cone_mesh(std::int32_t segments);
Mesh make_frustum_mesh(std::int32_t segments, float top_radius);
Mesh make_prism_mesh(std::int32_t sides);
Mesh make_pyramid_mesh(std::int32_t sides);
Mesh make_gear_mesh(std::int32_t teeth, float depth);
Mesh make_stairs_mesh(std::int32_t steps);

// The detail-number rules: counts (> 0.5: rounded half away, saturated,
// clamped when limits are given; else the default) and sizes (> 1e-6: the
// value; else the default).
std::int32_t shape_count(float x, std::int32_t fallback);
std::int32_t shape_count(float x, std::int32_t fallback, std::int32_t low, std::int32_t high);
float shape_size(float x, float fallback);

// The named shape in its unit frame, without normals; none for a name
// outside the table (names are canonical and case-sensitive).
std::optional<Mesh> build_unit_shape(std::string_view name, float a, float b, float c);
// Scale, rotate about x, y, z, move; then area-weighted unit vertex normals.
void place_mesh(Mesh& mesh, const ShapeTransform& t);
// build_unit_shape then place_mesh.
std::optional<Mesh> build_shape_mesh(std::string_view name, const ShapeTransform& t, float a,
                                     float b, float c);

// Unit-frame meshes by (name, a, b, c). Holds at most kCap entries; a full
// cache is emptied before the next insertion.
class ShapeMeshCache {
 public:
  static constexpr std::size_t kCap = 256;
  // The cached unit mesh, built on first use; nullptr for unknown names.
  const Mesh* get(std::string_view name, float a, float b, float c);
  std::size_t size() const { return meshes_.size(); }

 private:
  using Key = std::tuple<std::string, float, float, float>;
  std::map<Key, std::optional<Mesh>> meshes_;
};

}  // namespace kest::gfx
