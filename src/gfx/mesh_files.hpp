// Triangle models in the small "KMSH" file format: a 16-byte header (magic,
// four unread bytes, the model height as f32, the triangle count as u32)
// and 39-byte records (three corners of three f32, then red, green, blue),
// all little-endian. Loading checks every size in 64 bits before reading;
// drawing places, deforms, recolours and clips the flat triangles.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "gfx/draw_list.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

struct LoadedMesh {
  std::vector<Vec3> positions;                       // three per triangle, unindexed
  std::vector<std::array<std::uint8_t, 3>> colours;  // one per triangle
  float height = 0;
};

enum class MeshFileFault { kBadHeader, kTruncated };

inline constexpr std::size_t kMeshHeaderBytes = 16;
inline constexpr std::size_t kMeshRecordBytes = 39;

// Parses the bytes of a mesh file; a short or wrongly tagged file is a bad
// header, fewer bytes than the count promises are truncated.
std::variant<LoadedMesh, MeshFileFault> parse_mesh_file(std::span<const std::uint8_t> bytes);

// The whole file, or the system's error text.
struct MeshFileBytes {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
};
MeshFileBytes read_mesh_file(const std::string& path);

// Placement and the five deformation amounts of `mesh_draw`.
struct LoadedMeshPlacement {
  float x = 0, y = 0, z = 0, scale = 1, turn = 0;
  float shear = 0, side_push = 0, bulge = 0, side_step = 0, bend = 0;
};

// Colour shift of loaded meshes: rotation about the grey axis by `angle`
// radians, then scaling by `scale`.
struct MeshHue {
  float angle = 0, scale = 1;
};
Rgb shift_mesh_colour(const MeshHue& hue, std::array<std::uint8_t, 3> rgb);

// The deformed model point before turning and placing.
Vec3 deform_mesh_point(Vec3 p, float height, const LoadedMeshPlacement& at);

// Pushes one or two flat items per triangle (unlit, unfogged).
void draw_loaded_mesh(DrawList& list, const Camera& camera, const LoadedMesh& mesh,
                      const LoadedMeshPlacement& at, const MeshHue& hue);

}  // namespace kest::gfx
