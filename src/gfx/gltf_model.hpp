// glTF 2.0 models read for drawing, posing and rigging. Loading turns the
// file (a .gltf text file with its buffers, or a binary .glb) into a flat
// record: one part per triangle primitive of every mesh that the scene's
// node tree places, with the positions moved by the node transforms, plus
// the first-level facts scripts ask about (skins, node names, animations).
// Every accessor, buffer view, index and node reference is checked against
// the data before it is read; a file that fails any check is refused whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gfx/lighting.hpp"

namespace kest::gfx {

struct GltfVertex {
  Vec3 position;
  std::array<float, 4> weights{};         // skin weights, written by the auto-rig
  std::array<std::uint16_t, 4> joints{};  // skin joint indices, likewise
};

// One drawable piece: a triangle primitive of a placed mesh. The name is the
// mesh's name (or its node's), followed by "/" and the material's name when
// the material has one, so that names like "Tops" or "Hair" on either pick
// the part's colour.
struct GltfPart {
  std::string name;
  std::vector<GltfVertex> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle, each below the vertex count
};

struct GltfSkin {
  std::vector<std::int32_t> joints;  // node indices as written in the file (unchecked)
};

struct GltfAnimation {
  std::string name;
  float duration = 0;  // the latest key time of its samplers, in seconds
};

// One bone of a generated skeleton, in model coordinates.
struct SkeletonJoint {
  Vec3 head, tail;
  std::int32_t parent = -1;  // -1 for the root; parents come before children
};

struct GltfModel {
  std::vector<GltfPart> parts;
  std::vector<GltfSkin> skins;          // only the first is consulted
  std::vector<std::string> node_names;  // one per node of the file
  std::vector<GltfAnimation> animations;
  std::vector<SkeletonJoint> skeleton;  // empty until rigged
};

// The most vertices and triangle indices one model may expand to; node
// instancing can otherwise multiply a small file into gigabytes.
inline constexpr std::size_t kMaxModelVertices = std::size_t{1} << 24;
inline constexpr std::size_t kMaxModelIndices = std::size_t{3} << 24;

// The model, or the reader's error text (one line). Files the model names
// are read only from its own folder or below (gfx/gltf_files.hpp).
std::variant<GltfModel, std::string> load_gltf_model(const std::string& path);

// The same for the bytes of a .gltf or .glb file whose named files lie in
// `folder` ("" for the working directory).
std::variant<GltfModel, std::string> parse_gltf_model(std::string_view file,
                                                      const std::string& folder);

// The triangle count over all parts.
std::size_t gltf_triangle_count(const GltfModel& model);

// The node name of joint j of the first skin; false when the model has no
// skin, j is past its joints or the joint names no node.
bool copy_gltf_joint_name(const GltfModel& model, std::uint64_t j, std::string& name);

}  // namespace kest::gfx
