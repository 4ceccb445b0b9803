/*
 * Builds named solids as triangle meshes in a unit frame. Each generator fills positions,
 * triangles and wire edges through the push_ and add_ helpers, and the edges are either written
 * beside the faces or derived afterwards by collect_unique_edges. build_unit_shape maps a name and
 * three detail numbers, read through shape_count and shape_size, onto one generator. place_mesh
 * then scales, rotates and moves the mesh and fills area-weighted vertex normals, and
 * build_shape_mesh chains the two. The capsule chain, gyro and stairs build their parts separately
 * and join them with append_mesh, and ShapeMeshCache keeps unit meshes keyed by name and detail
 * numbers.
 */
#include "gfx/shape_meshes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace kest::gfx {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;

std::uint32_t u32(std::size_t n) { return static_cast<std::uint32_t>(n); }

float frac(std::int32_t i, std::int32_t n) { return static_cast<float>(i) / static_cast<float>(n); }

// Values below `below` take `low`, and the rest are capped at `high`. Every call here passes below
// = low + 1, so it acts as a clamp to [low, high]: clamp_low(2, 4, 3, 128) gives 3, and
// clamp_low(300, 4, 3, 128) gives 128.
std::int32_t clamp_low(std::int32_t v, std::int32_t below, std::int32_t low, std::int32_t high) {
  if (v < below) return low;
  return std::min(v, high);
}

void push_triangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  m.triangles.push_back({a, b, c});
}
void push_edge(Mesh& m, std::uint32_t a, std::uint32_t b) { m.edges.push_back({a, b}); }

// Strip rule over rows a and b of q quads; wrap takes k + 1 modulo q.
void push_strip(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t q, bool wrap) {
  // Each quad k makes two triangles that share the side (a + n, b + k). Without wrap, both rows
  // need q + 1 vertices, because n reaches q. With wrap, each row holds q vertices and the last
  // quad closes onto the row's first index.
  for (std::uint32_t k = 0; k < q; ++k) {
    std::uint32_t n = wrap ? (k + 1) % q : k + 1;
    push_triangle(m, a + k, b + k, a + n);
    push_triangle(m, a + n, b + k, b + n);
  }
}

// Wall rule over equal-length bottom and top lists.
void push_wall(Mesh& m, const std::vector<std::uint32_t>& bottom,
               const std::vector<std::uint32_t>& top) {
  std::size_t k = bottom.size();
  // Each step p makes two wall triangles and three edges (bottom ring, top ring and vertical),
  // with the last step closing onto index 0. The quad diagonals are never listed as edges, so they
  // stay out of the wire drawing.
  for (std::size_t p = 0; p < k; ++p) {
    std::size_t q = p + 1 == k ? 0 : p + 1;
    push_triangle(m, bottom[p], top[p], bottom[q]);
    push_triangle(m, bottom[q], top[p], top[q]);
    push_edge(m, bottom[p], bottom[q]);
    push_edge(m, top[p], top[q]);
    push_edge(m, bottom[p], top[p]);
  }
}

// Fans from the first index over a copy of the list, so the caller's list is untouched; reversed
// flips the winding of every triangle. A list with fewer than three entries adds nothing.
void push_fan(Mesh& m, const std::vector<std::uint32_t>& list, bool reversed) {
  std::vector<std::uint32_t> l = list;
  if (reversed) std::reverse(l.begin(), l.end());
  for (std::size_t j = 2; j < l.size(); ++j) push_triangle(m, l[0], l[j - 1], l[j]);
}

// Six quads over corners numbered as in make_cube: 0 to 3 form one ring and 4 to 7 the opposite
// ring in the same order. add_polygon_face also writes each face's outline, so every box edge is
// listed once per face it borders.
Mesh make_cube_like(const std::array<Vec3, 8>& corners) {
  Mesh m;
  m.positions.assign(corners.begin(), corners.end());
  add_polygon_face(m, {0, 1, 2, 3});
  add_polygon_face(m, {5, 4, 7, 6});
  add_polygon_face(m, {4, 0, 3, 7});
  add_polygon_face(m, {1, 5, 6, 2});
  add_polygon_face(m, {4, 5, 1, 0});
  add_polygon_face(m, {3, 2, 6, 7});
  return m;
}

Mesh make_cube() {
  return make_cube_like({Vec3{-1, -1, -1},
                         {1, -1, -1},
                         {1, 1, -1},
                         {-1, 1, -1},
                         {-1, -1, 1},
                         {1, -1, 1},
                         {1, 1, 1},
                         {-1, 1, 1}});
}

// Alternate corners of the ±1 cube, so every vertex lies at distance √3. The per-face outlines
// list each shared side twice, so they are dropped and rebuilt once per side from the triangles.
Mesh make_tetrahedron() {
  Mesh m;
  m.positions = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  add_polygon_face(m, {0, 1, 2});
  add_polygon_face(m, {0, 3, 1});
  add_polygon_face(m, {0, 2, 3});
  add_polygon_face(m, {1, 3, 2});
  m.edges.clear();
  collect_unique_edges(m);
  return m;
}

Mesh make_octahedron() {
  Mesh m;
  m.positions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  add_polygon_face(m, {0, 2, 4});
  add_polygon_face(m, {2, 1, 4});
  add_polygon_face(m, {1, 3, 4});
  add_polygon_face(m, {3, 0, 4});
  add_polygon_face(m, {2, 0, 5});
  add_polygon_face(m, {1, 2, 5});
  add_polygon_face(m, {3, 1, 5});
  add_polygon_face(m, {0, 3, 5});
  m.edges.clear();
  collect_unique_edges(m);
  return m;
}

Mesh make_dodecahedron() {
  // s ≈ 1/√3 brings every vertex to unit length. (1, 1, 1) has length √3, and so does (0, p, q),
  // since p² + q² ≈ 0.382 + 2.618 = 3.
  constexpr float s = 0.57735026f, p = 0.618034f, q = 1.618034f;
  Mesh m;
  m.positions = {{1, 1, 1},   {1, 1, -1},  {1, -1, 1},   {1, -1, -1}, {-1, 1, 1},
                 {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}, {0, p, q},   {0, p, -q},
                 {0, -p, q},  {0, -p, -q}, {p, q, 0},    {p, -q, 0},  {-p, q, 0},
                 {-p, -q, 0}, {q, 0, p},   {q, 0, -p},   {-q, 0, p},  {-q, 0, -p}};
  for (Vec3& v : m.positions) v = v * s;
  add_polygon_face(m, {0, 8, 10, 2, 16});
  add_polygon_face(m, {0, 16, 17, 1, 12});
  add_polygon_face(m, {0, 12, 14, 4, 8});
  add_polygon_face(m, {1, 9, 5, 14, 12});
  add_polygon_face(m, {1, 17, 3, 11, 9});
  add_polygon_face(m, {2, 10, 6, 15, 13});
  add_polygon_face(m, {2, 13, 3, 17, 16});
  add_polygon_face(m, {3, 13, 15, 7, 11});
  add_polygon_face(m, {4, 14, 5, 19, 18});
  add_polygon_face(m, {4, 18, 6, 10, 8});
  add_polygon_face(m, {5, 9, 11, 7, 19});
  add_polygon_face(m, {6, 18, 19, 7, 15});
  return m;
}

// Each pass splits every triangle into four through shared edge midpoints pushed out to the unit
// sphere. One pass turns 20 triangles and 12 vertices into 80 triangles and 42 vertices (12
// corners plus 30 edge midpoints). At least one pass runs even for levels ≤ 0, and level 4 gives
// 5120 triangles.
Mesh make_icosphere(std::int32_t levels) {
  Mesh m = icosahedron_base();
  for (std::int32_t l = 0; l < std::max(levels, 1); ++l) {
    Mesh next;
    next.positions = m.positions;
    // The cache is fresh for each pass, so a midpoint from one level is never reused for an edge
    // of the next.
    MidpointCache cache;
    for (const auto& t : m.triangles) {
      std::uint32_t ab = subdivision_midpoint(next, t[0], t[1], cache);
      std::uint32_t bc = subdivision_midpoint(next, t[1], t[2], cache);
      std::uint32_t ca = subdivision_midpoint(next, t[2], t[0], cache);
      push_triangle(next, t[0], ab, ca);
      push_triangle(next, t[1], bc, ab);
      push_triangle(next, t[2], ca, bc);
      push_triangle(next, ab, bc, ca);
    }
    m = std::move(next);
  }
  collect_unique_edges(m);
  return m;
}

// Sphere rows from the top pole down to phi_end (pi: full sphere).
Mesh make_sphere_rows(std::int32_t s, std::int32_t r, float phi_end) {
  Mesh m;
  // Makes r + 1 rows of s + 1 vertices, where the last vertex of each row repeats the first at
  // theta = 2π, so the quads need no wrap. For the full sphere, the first and last rows are the
  // poles, each as s + 1 coincident points, and the triangles touching them have zero area. s =
  // 16, r = 12 gives 221 vertices and 384 triangles.
  for (std::int32_t i = 0; i <= r; ++i) {
    float phi = frac(i, r) * phi_end;
    for (std::int32_t j = 0; j <= s; ++j) {
      float theta = frac(j, s) * kTwoPi;
      m.positions.push_back(
          {std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi)});
    }
  }
  // w is the row stride; p is the row-major index of the quad's upper-left vertex.
  std::uint32_t w = u32(s) + 1;
  for (std::uint32_t i = 0; i < u32(r); ++i) {
    for (std::uint32_t j = 0; j < u32(s); ++j) {
      std::uint32_t p = i * w + j;
      push_triangle(m, p, p + w, p + 1);
      push_triangle(m, p + 1, p + w, p + w + 1);
    }
  }
  return m;
}

Mesh make_sphere(std::int32_t s, std::int32_t r) {
  Mesh m = make_sphere_rows(s, r, kPi);
  collect_unique_edges(m);
  return m;
}

// The hemisphere rows end on the equator ring at y = 0, and a fan from a new centre vertex at the
// origin closes the base. e walks that last row: with s = 24 and r = 8, the row starts at 8 × 25 =
// 200 and the centre is index 225.
Mesh make_dome(std::int32_t s, std::int32_t r) {
  Mesh m = make_sphere_rows(s, r, kPi * 0.5f);
  std::uint32_t c = u32(m.positions.size());
  m.positions.push_back({0, 0, 0});
  for (std::uint32_t j = 0; j < u32(s); ++j) {
    std::uint32_t e = u32(r) * (u32(s) + 1) + j;
    push_triangle(m, c, e + 1, e);
  }
  collect_unique_edges(m);
  return m;
}

// Vertices come in pairs, 2j at y = −1 and 2j + 1 at y = 1, with no repeated seam; k is the bottom
// index of the next pair, wrapping to 0. The side edges are written directly, and the cap centres
// at 2n and 2n + 1 get triangles but no edges.
Mesh make_cylinder(std::int32_t segments) {
  Mesh m;
  std::uint32_t n = u32(segments);
  for (std::uint32_t j = 0; j < n; ++j) {
    float theta = frac(static_cast<std::int32_t>(j), segments) * kTwoPi;
    m.positions.push_back({std::cos(theta), -1, std::sin(theta)});
    m.positions.push_back({std::cos(theta), 1, std::sin(theta)});
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    std::uint32_t k = 2 * ((j + 1) % n);
    push_triangle(m, 2 * j, 2 * j + 1, k);
    push_triangle(m, k, 2 * j + 1, k + 1);
    push_edge(m, 2 * j, k);
    push_edge(m, 2 * j + 1, k + 1);
    push_edge(m, 2 * j, 2 * j + 1);
  }
  m.positions.push_back({0, -1, 0});
  m.positions.push_back({0, 1, 0});
  for (std::uint32_t j = 0; j < n; ++j) {
    std::uint32_t k = 2 * ((j + 1) % n);
    push_triangle(m, 2 * n, k, 2 * j);
    push_triangle(m, 2 * n + 1, 2 * j + 1, k + 1);
  }
  return m;
}

// Two vertices per step across a strip of the given width; the half angle theta/2 turns the strip
// through π over one loop. At theta = 2π the pair lands on the first pair's positions in swapped
// order, because cos π = −1 turns r = 1 + t into 1 − t. The seam vertices are therefore repeated,
// not shared.
Mesh make_mobius(std::int32_t segments, float width) {
  Mesh m;
  for (std::int32_t i = 0; i <= segments; ++i) {
    float theta = frac(i, segments) * kTwoPi;
    for (float t : {-width / 2, width / 2}) {
      float r = 1 + t * std::cos(theta / 2);
      m.positions.push_back({r * std::cos(theta), t * std::sin(theta / 2), r * std::sin(theta)});
    }
  }
  for (std::uint32_t i = 0; i < u32(segments); ++i) {
    std::uint32_t p = 2 * i;
    push_triangle(m, p, p + 2, p + 1);
    push_triangle(m, p + 1, p + 2, p + 3);
  }
  collect_unique_edges(m);
  return m;
}

// Makes 2 × points outline vertices that alternate between radius 1 and inner, each as a bottom
// (2k) and top (2k + 1) pair. Walls and edges wrap as in make_cylinder. Both caps are fans from an
// outer tip with no centre vertex: the top runs over the odd indices and the bottom over the even
// ones in reverse.
Mesh make_star_prism(std::int32_t points, float inner) {
  Mesh m;
  std::uint32_t n = 2 * u32(points);
  for (std::uint32_t k = 0; k < n; ++k) {
    float rho = k % 2 == 0 ? 1.0f : inner;
    float theta = frac(static_cast<std::int32_t>(k), static_cast<std::int32_t>(n)) * kTwoPi;
    m.positions.push_back({rho * std::cos(theta), -1, rho * std::sin(theta)});
    m.positions.push_back({rho * std::cos(theta), 1, rho * std::sin(theta)});
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    std::uint32_t q = (k + 1) % n;
    push_triangle(m, 2 * k, 2 * k + 1, 2 * q);
    push_triangle(m, 2 * q, 2 * k + 1, 2 * q + 1);
    push_edge(m, 2 * k, 2 * q);
    push_edge(m, 2 * k + 1, 2 * q + 1);
    push_edge(m, 2 * k, 2 * k + 1);
  }
  for (std::uint32_t k = 2; k < n; ++k) push_triangle(m, 1, 2 * k - 1, 2 * k + 1);
  // Bottom outline reversed: r_k = 2n - 2 - 2k.
  for (std::uint32_t k = 2; k < n; ++k) {
    push_triangle(m, 2 * n - 2, 2 * n - 2 - 2 * (k - 1), 2 * n - 2 - 2 * k);
  }
  return m;
}

// Each link is a capsule, with its axis along y from y = −2 to 2, turned onto the x axis by (x, y,
// z) → (−y, x, z) and scaled by 1/links. The centres o sit 2/links apart across [−1, 1]: for 3
// links they are −2/3, 0 and 2/3, and each link is 4/3 long, so neighbours overlap.
Mesh make_capsule_chain(std::int32_t links) {
  Mesh out;
  Mesh link = make_capsule_mesh(12, 4);
  float l = static_cast<float>(links);
  for (std::int32_t i = 0; i < links; ++i) {
    float o = (static_cast<float>(i) + 0.5f) * 2 / l - 1;
    Mesh placed = link;
    for (Vec3& p : placed.positions) p = {-p.y / l + o, p.x / l, p.z / l};
    append_mesh(out, placed);
  }
  return out;
}

}  // namespace

// A list shorter than three indices adds nothing, and indices are not checked against the
// positions. A face of k corners gives k − 2 fan triangles and k outline edges.
void add_polygon_face(Mesh& mesh, std::initializer_list<std::uint32_t> face) {
  std::vector<std::uint32_t> f(face);
  if (f.size() < 3) return;
  for (std::size_t j = 2; j < f.size(); ++j) push_triangle(mesh, f[0], f[j - 1], f[j]);
  for (std::size_t k = 0; k + 1 < f.size(); ++k) push_edge(mesh, f[k], f[k + 1]);
  push_edge(mesh, f.back(), f[0]);
}

// Appends to whatever edges the mesh already has; duplicates are detected only among the edges
// added here. The key packs the smaller index into the high 32 bits, so (a, b) and (b, a) match.
void collect_unique_edges(Mesh& mesh) {
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(mesh.triangles.size() * 2);
  auto add = [&](std::uint32_t a, std::uint32_t b) {
    std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    if (seen.insert((std::uint64_t{lo} << 32) | hi).second) push_edge(mesh, lo, hi);
  };
  std::size_t n = mesh.triangles.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto t = mesh.triangles[i];
    add(t[0], t[1]);
    add(t[1], t[2]);
    add(t[2], t[0]);
  }
}

// Source indices are raised by the destination's old vertex count. Normals are neither copied nor
// resized, so a filled dst.normals no longer matches the positions afterwards.
void append_mesh(Mesh& dst, const Mesh& src) {
  std::uint32_t o = u32(dst.positions.size());
  dst.positions.insert(dst.positions.end(), src.positions.begin(), src.positions.end());
  for (auto t : src.triangles) push_triangle(dst, t[0] + o, t[1] + o, t[2] + o);
  for (auto e : src.edges) push_edge(dst, e[0] + o, e[1] + o);
}

std::uint32_t subdivision_midpoint(Mesh& mesh, std::uint32_t i, std::uint32_t j,
                                   MidpointCache& cache) {
  // Uses the same order-free packing as collect_unique_edges, so the two triangles sharing an edge
  // get one midpoint index.
  std::uint64_t key = (std::uint64_t{std::min(i, j)} << 32) | std::max(i, j);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // at() throws std::out_of_range for a bad index. The midpoint is divided by its length, which
  // puts it on the unit sphere.
  Vec3 m = (mesh.positions.at(j) + mesh.positions.at(i)) * 0.5f;
  float len = length(m);
  std::uint32_t index = u32(mesh.positions.size());
  mesh.positions.push_back({m.x / len, m.y / len, m.z / len});
  cache.emplace(key, index);
  return index;
}

Mesh icosahedron_base() {
  // a² + b² ≈ 0.2764 + 0.7236 = 1, so (0, ±a, ±b) and its cyclic shifts, the twelve vertices, are
  // all unit length.
  constexpr float a = 0.52573109f, b = 0.85065079f;
  Mesh m;
  m.positions = {{-a, b, 0},  {a, b, 0},  {-a, -b, 0}, {a, -b, 0}, {0, -a, b},  {0, a, b},
                 {0, -a, -b}, {0, a, -b}, {b, 0, -a},  {b, 0, a},  {-b, 0, -a}, {-b, 0, a}};
  m.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                 {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                 {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                 {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  return m;
}

Mesh make_icosahedron_mesh() {
  Mesh m = icosahedron_base();
  collect_unique_edges(m);
  return m;
}

Mesh make_capsule_mesh(std::int32_t segments, std::int32_t rings) {
  // Segments outside 3 to 128 and rings outside 1 to 64 are clamped to those bounds.
  std::int32_t n = clamp_low(segments, 4, 3, 128);
  std::int32_t r = clamp_low(rings, 2, 1, 64);
  Mesh m;
  std::vector<std::uint32_t> rows;
  // Makes 2r + 1 rows of n + 1 vertices, with the seam repeated so the strips do not wrap. Rows 0
  // to r run the top cap from the point at y = 2 down to y = 1 at radius 1. Later rows take alpha
  // past π/2 with centre −1, from one step below y = −1 down to the point at y = −2, and the strip
  // between rows r and r + 1 forms the straight wall.
  for (std::int32_t s = 0; s <= 2 * r; ++s) {
    rows.push_back(u32(m.positions.size()));
    float alpha, c;
    if (s <= r) {
      alpha = frac(s, r) * kPi * 0.5f;
      c = 1;
    } else {
      alpha = frac(s - r, r) * kPi * 0.5f + 1.5707964f;
      c = -1;
    }
    float y = c + std::cos(alpha), rad = std::sin(alpha);
    for (std::int32_t j = 0; j <= n; ++j) {
      float phi = frac(j, n) * kTwoPi;
      m.positions.push_back({std::cos(phi) * rad, y, std::sin(phi) * rad});
    }
  }
  for (std::size_t s = 1; s < rows.size(); ++s) push_strip(m, rows[s - 1], rows[s], u32(n), false);
  collect_unique_edges(m);
  return m;
}

Mesh make_torus_mesh(std::int32_t segments, std::int32_t tube_segments, float tube_radius) {
  std::int32_t s = clamp_low(segments, 4, 3, 256);
  std::int32_t n = clamp_low(tube_segments, 4, 3, 128);
  // A NaN radius takes the lower bound. big = 1 − r keeps the outer rim at radius 1: with r =
  // 0.35, the tube's centre circle has radius 0.65.
  float r = std::isnan(tube_radius) ? 0.02f : std::clamp(tube_radius, 0.02f, 0.9f);
  float big = 1 - r;
  Mesh m;
  // Makes s rings of n vertices with no repeated seam. Both loops wrap with %, so the last ring
  // and the last tube step join back to index 0.
  for (std::int32_t a = 0; a < s; ++a) {
    float theta = frac(a, s) * kTwoPi;
    for (std::int32_t j = 0; j < n; ++j) {
      float phi = frac(j, n) * kTwoPi;
      float w = big + r * std::cos(phi);
      m.positions.push_back({w * std::cos(theta), r * std::sin(phi), w * std::sin(theta)});
    }
  }
  std::uint32_t q = u32(n);
  for (std::uint32_t a = 0; a < u32(s); ++a) {
    std::uint32_t base = a * q, next = ((a + 1) % u32(s)) * q;
    for (std::uint32_t k = 0; k < q; ++k) {
      std::uint32_t k1 = (k + 1) % q;
      push_triangle(m, base + k, next + k, base + k1);
      push_triangle(m, base + k1, next + k, next + k1);
    }
  }
  collect_unique_edges(m);
  return m;
}

Mesh make_arch_mesh(std::int32_t segments, float tube_radius) {
  std::int32_t n = clamp_low(segments, 7, 6, 128);
  float t = std::isnan(tube_radius) ? 0.05f : std::clamp(tube_radius, 0.05f, 0.4f);
  Mesh m;
  // The ring centres follow the upper half circle of radius 1 in the xy plane, theta from 0 to π,
  // and each ring has 10 vertices around a tube of radius t. There are n + 1 rings, so the two
  // ends stay open, while each ring's strip wraps.
  for (std::int32_t s = 0; s <= n; ++s) {
    float theta = frac(s, n) * kPi;
    for (std::int32_t i = 0; i < 10; ++i) {
      float phi = frac(i, 10) * kTwoPi;
      float w = 1 + t * std::cos(phi);
      m.positions.push_back({std::cos(theta) * w, std::sin(theta) * w, t * std::sin(phi)});
    }
  }
  for (std::uint32_t k = 0; k < u32(n); ++k) push_strip(m, 10 * k, 10 * k + 10, 10, true);
  collect_unique_edges(m);
  return m;
}

Mesh make_helix_mesh(std::int32_t turns, std::int32_t tube_segments, float tube_radius) {
  std::int32_t turns_c = clamp_low(turns, 2, 1, 24);
  std::int32_t n = clamp_low(tube_segments, 4, 3, 32);
  float r = std::isnan(tube_radius) ? 0.02f : std::clamp(tube_radius, 0.02f, 0.5f);
  // Uses 24 ring sections per turn, with y rising linearly from −1 to 1 over all c = 24 × turns
  // steps; 3 turns give 73 rings of n vertices. Each tube circle lies in the plane of the radial
  // direction and y, and both end rings stay open.
  std::int32_t c = 24 * turns_c;
  Mesh m;
  for (std::int32_t s = 0; s <= c; ++s) {
    float y = frac(s, c) * 2 - 1;
    float theta = frac(s, 24) * kTwoPi;
    for (std::int32_t j = 0; j < n; ++j) {
      float phi = frac(j, n) * kTwoPi;
      float w = 1 + r * std::cos(phi);
      m.positions.push_back({std::cos(theta) * w, y + r * std::sin(phi), std::sin(theta) * w});
    }
  }
  for (std::uint32_t k = 0; k < u32(c); ++k)
    push_strip(m, k * u32(n), (k + 1) * u32(n), u32(n), true);
  collect_unique_edges(m);
  return m;
}

Mesh make_gyro_mesh(std::int32_t rings) {
  std::int32_t k = clamp_low(rings, 2, 1, 6);
  float step = 0.8f / static_cast<float>(k);
  Mesh out;
  for (std::int32_t a = 0; a < k; ++a) {
    // Ring a is a torus scaled by c = 1 − a × 0.8/k, for example 1, 0.733 and 0.467 when k = 3.
    // Its tube radius is divided by c, so after scaling the tube radius comes out as 0.06.
    float c = 1 - static_cast<float>(a) * step;
    Mesh torus = make_torus_mesh(40, 8, 0.06f / std::max(c, 0.2f));
    // A ring with a % 3 = 1 turns 90° about x, a ring with a % 3 = 2 turns 90° about z, and a ring
    // with a % 3 = 0 stays flat. The loop below applies the x turn first, then the z turn.
    float angle_a = a % 3 == 1 ? 1.5707964f : 0.0f;
    float angle_d = a % 3 == 2 ? 1.5707964f : 0.0f;
    float ca = std::cos(angle_a), sa = std::sin(angle_a);
    float cd = std::cos(angle_d), sd = std::sin(angle_d);
    for (Vec3& p : torus.positions) {
      float y1 = c * p.y * ca - c * p.z * sa;
      float z1 = c * p.y * sa + c * p.z * ca;
      float x1 = c * p.x;
      p = {x1 * cd - y1 * sd, x1 * sd + y1 * cd, z1};
    }
    append_mesh(out, torus);
  }
  return out;
}

Mesh make_frustum_mesh(std::int32_t segments, float top_radius) {
  std::int32_t n = clamp_low(segments, 4, 3, 256);
  // A NaN radius gives a top radius of 0. Vertices alternate bottom and top for each angle.
  float t = std::isnan(top_radius) ? 0.0f : std::clamp(top_radius, 0.0f, 1.0f);
  Mesh m;
  std::vector<std::uint32_t> bottom, top;
  for (std::int32_t i = 0; i < n; ++i) {
    float theta = frac(i, n) * kTwoPi;
    bottom.push_back(u32(m.positions.size()));
    m.positions.push_back({std::cos(theta), -1, std::sin(theta)});
    top.push_back(u32(m.positions.size()));
    m.positions.push_back({t * std::cos(theta), 1, t * std::sin(theta)});
  }
  push_wall(m, bottom, top);
  // The top cap is skipped when t ≤ 0.001, where the top ring has nearly collapsed to a point. The
  // bottom fan runs over the reversed ring, so its winding is opposite to the top's.
  if (t > 0.001f) push_fan(m, top, false);
  push_fan(m, bottom, true);
  return m;
}

Mesh make_cone_mesh(std::int32_t segments) {
  std::int32_t n = clamp_low(segments, 4, 3, 256);
  Mesh m;
  // Index 0 is the apex, 1 to n form the base ring and n + 1 is the base centre.
  m.positions.push_back({0, 1, 0});
  for (std::int32_t i = 0; i < n; ++i) {
    float theta = frac(i, n) * kTwoPi;
    m.positions.push_back({std::cos(theta), -1, std::sin(theta)});
  }
  m.positions.push_back({0, -1, 0});
  std::uint32_t un = u32(n);
  for (std::uint32_t j = 0; j < un; ++j) {
    // c is the next ring index, wrapping from n back to 1. The edges cover only the ring and the
    // apex spokes.
    std::uint32_t c = j + 1 == un ? 1 : j + 2;
    push_triangle(m, 0, j + 1, c);
    push_triangle(m, un + 1, c, j + 1);
    push_edge(m, j + 1, c);
    push_edge(m, 0, j + 1);
  }
  return m;
}

Mesh make_prism_mesh(std::int32_t sides) {
  // A frustum whose top radius equals the bottom one; sides are clamped to 128 here, below the
  // frustum's own 256.
  return make_frustum_mesh(clamp_low(sides, 4, 3, 128), 1.0f);
}

// Uses an apex at index 0 and n base corners. Each side is a single triangle, and the base is a
// fan from its first corner over the reversed ring, with no centre vertex.
Mesh make_pyramid_mesh(std::int32_t sides) {
  std::int32_t n = clamp_low(sides, 4, 3, 128);
  Mesh m;
  m.positions.push_back({0, 1, 0});
  std::vector<std::uint32_t> base;
  for (std::int32_t i = 0; i < n; ++i) {
    float theta = frac(i, n) * kTwoPi;
    base.push_back(u32(m.positions.size()));
    m.positions.push_back({std::cos(theta), -1, std::sin(theta)});
  }
  for (std::size_t j = 0; j < base.size(); ++j) {
    std::uint32_t next = base[j + 1 == base.size() ? 0 : j + 1];
    push_triangle(m, 0, base[j], next);
    push_edge(m, base[j], next);
    push_edge(m, 0, base[j]);
  }
  push_fan(m, base, true);
  return m;
}

Mesh make_gear_mesh(std::int32_t teeth, float depth) {
  std::int32_t t = clamp_low(teeth, 4, 3, 96);
  float d = std::isnan(depth) ? 0.02f : std::clamp(depth, 0.02f, 0.6f);
  std::int32_t p = 4 * t;
  float root = 1 - d;
  Mesh m;
  std::vector<std::uint32_t> bottom, top;
  for (std::int32_t k = 0; k < p; ++k) {
    // Each tooth takes four profile steps: (k & 2) puts k % 4 = 0 and 1 on radius 1, and 2 and 3
    // on the root 1 − d, giving a square-wave outline. With 12 teeth that makes 48 angles, each
    // with a bottom and a top vertex.
    float r = (k & 2) != 0 ? root : 1.0f;
    float theta = frac(k, p) * kTwoPi;
    bottom.push_back(u32(m.positions.size()));
    m.positions.push_back({r * std::cos(theta), -1, r * std::sin(theta)});
    top.push_back(u32(m.positions.size()));
    m.positions.push_back({r * std::cos(theta), 1, r * std::sin(theta)});
  }
  push_wall(m, bottom, top);
  std::uint32_t up = u32(p);
  m.positions.push_back({0, -1, 0});
  m.positions.push_back({0, 1, 0});
  // The caps fan from the centres at 2p and 2p + 1; l2 wraps the last step back to index 0. The
  // bottom cap lists its corners in the opposite order to the top cap.
  for (std::uint32_t l = 1; l <= up; ++l) {
    std::uint32_t l2 = l == up ? 0 : l;
    push_triangle(m, 2 * up, bottom[l2], bottom[l - 1]);
    push_triangle(m, 2 * up + 1, top[l - 1], top[l2]);
  }
  return m;
}

Mesh make_stairs_mesh(std::int32_t steps) {
  std::int32_t n = clamp_low(steps, 3, 2, 40);
  float s = 2.0f / static_cast<float>(n);
  Mesh out;
  // Makes n boxes spanning x from −1 to 1, each s = 2/n in both y and z, with box i starting at a
  // = −1 + i·s. n = 5 gives s = 0.4, so box 0 spans −1 to −0.6 and box 4 ends at 1. The boxes
  // share no vertices.
  for (std::int32_t i = 0; i < n; ++i) {
    float a = static_cast<float>(i) * s - 1;
    float b = a + s;
    append_mesh(out, make_cube_like({Vec3{-1, a, a},
                                     {1, a, a},
                                     {1, b, a},
                                     {-1, b, a},
                                     {-1, a, b},
                                     {1, a, b},
                                     {1, b, b},
                                     {-1, b, b}}));
  }
  return out;
}

std::int32_t shape_count(float x, std::int32_t fallback) {
  // !(x > 0.5) also sends NaN to the fallback. std::round rounds half away from zero, so 2.5 gives
  // 3, and values at or above 2147483647 saturate to the int32 maximum.
  if (!(x > 0.5f)) return fallback;
  double r = std::round(static_cast<double>(x));
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

std::int32_t shape_count(float x, std::int32_t fallback, std::int32_t low, std::int32_t high) {
  // The fallback is returned unclamped, and only rounded values are clamped: shape_count(0, 1, 0,
  // 4) gives 1, and shape_count(9, 1, 0, 4) gives 4.
  if (!(x > 0.5f)) return fallback;
  return std::clamp(shape_count(x, fallback), low, high);
}

// NaN, zero and negative values fail the test and take the fallback.
float shape_size(float x, float fallback) { return x > 1e-6f ? x : fallback; }

// Counts without limits here rely on each generator's own clamp_low; mobius and star_prism are
// clamped before the call. helix and spring read the tube segments from c and the tube radius from
// b, the reverse of torus.
std::optional<Mesh> build_unit_shape(std::string_view name, float a, float b, float c) {
  if (name == "cube") return make_cube();
  if (name == "tetrahedron") return make_tetrahedron();
  if (name == "octahedron") return make_octahedron();
  if (name == "dodecahedron") return make_dodecahedron();
  if (name == "icosahedron") return make_icosahedron_mesh();
  if (name == "icosphere") return make_icosphere(shape_count(a, 1, 0, 4));
  if (name == "sphere") return make_sphere(shape_count(a, 16, 3, 128), shape_count(b, 12, 2, 128));
  if (name == "dome") return make_dome(shape_count(a, 24, 3, 128), shape_count(b, 8, 1, 128));
  if (name == "cylinder") return make_cylinder(shape_count(a, 24, 3, 256));
  if (name == "mobius") {
    return make_mobius(shape_count(a, 60, 8, 240), std::clamp(shape_size(b, 0.3f), 0.05f, 0.6f));
  }
  if (name == "star_prism") {
    return make_star_prism(shape_count(a, 5, 3, 32), std::clamp(shape_size(b, 0.5f), 0.1f, 0.95f));
  }
  if (name == "capsule_chain") return make_capsule_chain(shape_count(a, 3, 1, 12));
  if (name == "capsule") return make_capsule_mesh(shape_count(a, 16), shape_count(b, 6));
  if (name == "cone") return make_cone_mesh(shape_count(a, 24));
  if (name == "frustum") return make_frustum_mesh(shape_count(a, 24), shape_size(b, 0.5f));
  if (name == "pyramid") return make_pyramid_mesh(shape_count(a, 4));
  if (name == "prism") return make_prism_mesh(shape_count(a, 6));
  if (name == "torus") {
    return make_torus_mesh(shape_count(a, 32), shape_count(b, 12), shape_size(c, 0.35f));
  }
  if (name == "gear") return make_gear_mesh(shape_count(a, 12), shape_size(b, 0.25f));
  if (name == "gyro") return make_gyro_mesh(shape_count(a, 3));
  if (name == "arch") return make_arch_mesh(shape_count(a, 24), shape_size(b, 0.18f));
  if (name == "stairs") return make_stairs_mesh(shape_count(a, 5));
  if (name == "helix") {
    return make_helix_mesh(shape_count(a, 3), shape_count(c, 8), shape_size(b, 0.15f));
  }
  if (name == "spring") {
    return make_helix_mesh(shape_count(a, 6), shape_count(c, 8), shape_size(b, 0.12f));
  }
  return std::nullopt;
}

// For each vertex: scale by sx, sy and sz, rotate about x, then y, then z, and finally add x, y
// and z. For example, rx = π/2 sends (0, 1, 0) to (0, 0, 1).
void place_mesh(Mesh& mesh, const ShapeTransform& t) {
  float cx = std::cos(t.rx), sx = std::sin(t.rx);
  float cy = std::cos(t.ry), sy = std::sin(t.ry);
  float cz = std::cos(t.rz), sz = std::sin(t.rz);
  for (Vec3& p : mesh.positions) {
    float x = p.x * t.sx, y = p.y * t.sy, z = p.z * t.sz;
    float y1 = y * cx - z * sx, z1 = y * sx + z * cx;
    float x2 = x * cy + z1 * sy, z2 = -x * sy + z1 * cy;
    float x3 = x2 * cz - y1 * sz, y3 = x2 * sz + y1 * cz;
    p = {x3 + t.x, y3 + t.y, z2 + t.z};
  }
  // Normals are rebuilt from the placed positions. Each triangle adds its unnormalised cross
  // product, whose length is twice its area, to its three corners, so larger faces weigh more. A
  // vertex whose sum stays near zero, such as one used by no triangle, keeps a zero normal.
  mesh.normals.assign(mesh.positions.size(), Vec3{});
  for (const auto& tri : mesh.triangles) {
    Vec3 a = mesh.positions[tri[0]], b = mesh.positions[tri[1]], c = mesh.positions[tri[2]];
    Vec3 n = cross(b - a, c - a);
    for (std::uint32_t i : tri) mesh.normals[i] = mesh.normals[i] + n;
  }
  for (Vec3& n : mesh.normals) {
    float len = length(n);
    if (len > 1e-8f) n = {n.x / len, n.y / len, n.z / len};
  }
}

std::optional<Mesh> build_shape_mesh(std::string_view name, const ShapeTransform& t, float a,
                                     float b, float c) {
  std::optional<Mesh> mesh = build_unit_shape(name, a, b, c);
  // An unknown name returns nullopt without any placement.
  if (mesh) place_mesh(*mesh, t);
  return mesh;
}

const Mesh* ShapeMeshCache::get(std::string_view name, float a, float b, float c) {
  // NaN behaves as 0 under both detail rules; keep it out of the ordered key.
  auto clean = [](float v) { return std::isnan(v) ? 0.0f : v; };
  Key key{std::string(name), clean(a), clean(b), clean(c)};
  auto it = meshes_.find(key);
  // A missing key is built once, and unknown names are stored as nullopt too, so repeated misses
  // are not rebuilt. When the map already holds kCap entries it is emptied first, which destroys
  // every earlier mesh, so a pointer from an earlier call is only good until a later call inserts.
  if (it == meshes_.end()) {
    if (meshes_.size() >= kCap) meshes_.clear();
    it = meshes_.emplace(key, build_unit_shape(name, a, b, c)).first;
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace kest::gfx
