/*
 * Builds mesh files byte by byte and checks how parse_mesh_file treats them: a 16-byte header (a
 * 4-byte tag, four more bytes, a float height and a triangle count) followed by one 39-byte record
 * per triangle, with nine float corners and three colour bytes. Faults come back as a
 * MeshFileFault in the same variant that otherwise holds a LoadedMesh. Further tests cover the hue
 * and brightness shift of record colours and the placing of a loaded mesh into a draw list,
 * including near-plane clipping.
 */
#include "gfx/mesh_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kest::gfx {
namespace {

// Writes low byte first, so each value is stored little-endian.
void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies the float's bits unchanged so that the parser reads back the exact value.
void put_f32(std::vector<std::uint8_t>& b, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(b, v);
}

// Yields 16 bytes: 4 tag bytes, 4 filler bytes, the height and the count.
std::vector<std::uint8_t> header(std::uint32_t n, float height = 1.5f) {
  std::vector<std::uint8_t> b{'K', 'M', 'S', 'H', 9, 9, 9, 9};
  put_f32(b, height);
  put_u32(b, n);
  return b;
}

// Appends 36 bytes of corners and 3 colour bytes, 39 in all.
void put_triangle(std::vector<std::uint8_t>& b, std::array<float, 9> corners,
                  std::array<std::uint8_t, 3> rgb) {
  for (float f : corners) put_f32(b, f);
  b.insert(b.end(), rgb.begin(), rgb.end());
}

TEST(MeshFiles, HeaderAndSizeChecks) {
  auto empty = parse_mesh_file(header(0));
  ASSERT_TRUE(std::holds_alternative<LoadedMesh>(empty));
  EXPECT_EQ(std::get<LoadedMesh>(empty).colours.size(), 0u);
  EXPECT_FLOAT_EQ(std::get<LoadedMesh>(empty).height, 1.5f);

  // One byte short of the 16-byte header, or a tag with a changed first byte, is refused as a bad
  // header.
  std::vector<std::uint8_t> short15 = header(0);
  short15.pop_back();
  EXPECT_EQ(std::get<MeshFileFault>(parse_mesh_file(short15)), MeshFileFault::kBadHeader);
  std::vector<std::uint8_t> wrong = header(0);
  wrong[0] = 'k';
  EXPECT_EQ(std::get<MeshFileFault>(parse_mesh_file(wrong)), MeshFileFault::kBadHeader);

  std::vector<std::uint8_t> one = header(1);
  put_triangle(one, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 20, 30});
  // 16 header bytes plus one 39-byte record.
  ASSERT_EQ(one.size(), 55u);
  auto loaded = parse_mesh_file(one);
  ASSERT_TRUE(std::holds_alternative<LoadedMesh>(loaded));
  const LoadedMesh& m = std::get<LoadedMesh>(loaded);
  ASSERT_EQ(m.positions.size(), 3u);
  EXPECT_EQ(m.positions[2].z, 9.0f);
  EXPECT_EQ(m.colours[0], (std::array<std::uint8_t, 3>{10, 20, 30}));

  // Bytes past the last record are ignored, while a record missing its last byte is reported as
  // truncated.
  std::vector<std::uint8_t> extra = one;
  extra.push_back(0xEE);
  EXPECT_TRUE(std::holds_alternative<LoadedMesh>(parse_mesh_file(extra)));
  one.pop_back();
  EXPECT_EQ(std::get<MeshFileFault>(parse_mesh_file(one)), MeshFileFault::kTruncated);

  // Counts whose record size would wrap in 32 bits are refused, not read.
  for (std::uint32_t n : {0xFFFFFFFFu, 110127367u, 0x80000000u}) {
    // 110127367 x 39 = 4294967313, which wraps to 17 in 32 bits and would appear to fit the
    // 200-byte buffer.
    std::vector<std::uint8_t> huge = header(n);
    huge.resize(200, 0);
    EXPECT_EQ(std::get<MeshFileFault>(parse_mesh_file(huge)), MeshFileFault::kTruncated) << n;
  }
}

TEST(MeshFiles, HueShift) {
  // A default shift leaves the colour as is; a second value of 0.5 halves each channel, and a hue
  // turn of 2.0944 radians (one third of a circle) moves pure red to green.
  EXPECT_EQ(shift_mesh_colour({}, {1, 2, 3}), 0x010203u);
  EXPECT_EQ(shift_mesh_colour({0, 0.5f}, {200, 100, 50}), pack_rgb(100, 50, 25));
  Rgb green = shift_mesh_colour({2.0944f, 1}, {255, 0, 0});
  EXPECT_LE((green >> 16) & 0xFF, 1u);
  EXPECT_GE((green >> 8) & 0xFF, 253u);
  EXPECT_LE(green & 0xFF, 1u);
}

TEST(MeshFiles, DrawingPlacesAndClips) {
  Camera camera;
  LoadedMesh mesh;
  mesh.height = 0;  // taken as 0.0001; no deformation without amounts
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.colours = {{{255, 0, 0}}};
  LoadedMeshPlacement at;
  // A default placement leaves a point unchanged.
  EXPECT_EQ(deform_mesh_point({0.3f, -0.2f, 0.1f}, 0, at).x, 0.3f);
  DrawList list;
  draw_loaded_mesh(list, camera, mesh, at, {});
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].colour, 0xFF0000u);
  EXPECT_EQ(list.items[0].kind, DrawKind::kFlatTriangle);

  // One corner behind the near plane: two items, one depth everywhere.
  mesh.positions = {{0, 0, -10}, {1, 0, 0}, {0, 1, 0}};
  // The corner at z = -10 is cut off at the near plane, and the remaining quad becomes two
  // triangles.
  DrawList clipped;
  draw_loaded_mesh(clipped, camera, mesh, at, {});
  ASSERT_EQ(clipped.items.size(), 2u);
  float d = clipped.items[0].v[0].depth;
  for (const DrawItem& item : clipped.items) {
    for (const ScreenVertex& v : item.v) EXPECT_EQ(v.depth, d);
  }
}

}  // namespace
}  // namespace kest::gfx
