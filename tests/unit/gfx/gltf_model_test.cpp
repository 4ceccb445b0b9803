// glTF loading: the record a small model becomes (parts, names, node
// transforms, skins, animations, buffers beside the file), and malformed or
// hostile files refused with an error text instead of a bad read.
#include "gfx/gltf_model.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gltf_test_files.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using kest::testing::MeshFile;
using kest::testing::replaced;
using kest::testing::write_text;

// Returns the model, or records a non-fatal failure naming the path and error and returns an empty
// model. A later ASSERT on parts.size() then stops the test instead of it reading missing parts.
GltfModel loaded(const std::string& path) {
  auto result = load_gltf_model(path);
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << path << ": " << *error;
    return {};
  }
  return std::get<GltfModel>(std::move(result));
}

// Always writes to bad.gltf. If the file loads, the expectation fails and an empty string is
// returned, so the caller's own checks fail too.
std::string failure(const std::string& json) {
  write_text("bad.gltf", json);
  auto result = load_gltf_model("bad.gltf");
  EXPECT_TRUE(std::holds_alternative<std::string>(result)) << json;
  return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
}

TEST(GltfModel, OneTriangleFromADataUri) {
  testing::ScopedWorkDir dir;
  write_text("tri.gltf", kest::testing::one_triangle().json());
  const GltfModel m = loaded("tri.gltf");
  // The one mesh becomes one part named from the mesh ("tri"), with vertices (0,0,0), (1,0,0) and
  // (0,1,0).
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0].name, "tri");
  EXPECT_EQ(m.parts[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  ASSERT_EQ(m.parts[0].vertices.size(), 3u);
  EXPECT_EQ(m.parts[0].vertices[1].position.x, 1.0f);
  EXPECT_EQ(m.parts[0].vertices[2].position.y, 1.0f);
  EXPECT_EQ(gltf_triangle_count(m), 1u);
  EXPECT_EQ(m.node_names, std::vector<std::string>{"root"});
  EXPECT_TRUE(m.skins.empty());
  EXPECT_TRUE(m.skeleton.empty());
  std::string name = "x";
  // With no skins there is no joint 0, so the copy reports false.
  EXPECT_FALSE(copy_gltf_joint_name(m, 0, name));
}

TEST(GltfModel, BufferBesideTheFileInItsFolder) {
  testing::ScopedWorkDir dir;
  std::filesystem::create_directory("models");
  MeshFile file = kest::testing::box(0, 0, 0, 1, 2, 3);
  // A relative URI is looked up in the model's folder ("models"), not in the working directory.
  file.bin_name = "box.bin";
  auto bytes = file.buffer();
  write_text("models/box.bin", std::string(bytes.begin(), bytes.end()));
  write_text("models/box.gltf", file.json());
  const GltfModel m = loaded("models/box.gltf");
  // The box has 36 indices, which makes 12 triangles.
  EXPECT_EQ(gltf_triangle_count(m), 12u);
  // The same file one byte short is refused.
  write_text("models/box.bin", std::string(bytes.begin(), bytes.end() - 1));
  // With one byte missing, the file is shorter than the buffer's stated byteLength.
  EXPECT_TRUE(std::holds_alternative<std::string>(load_gltf_model("models/box.gltf")));
}

TEST(GltfModel, NodeTransformsNamesSkinsAndAnimations) {
  testing::ScopedWorkDir dir;
  MeshFile file = kest::testing::one_triangle();
  file.mesh_name = "";
  std::string json = file.json();
  // Node 0 moves by (10, 0, 0) and holds node 1, which doubles and holds
  // the mesh with a named material; one skin names nodes 1 and 0 and a
  // missing one; the animation's last key (read from the positions' x) is 1.
  json = replaced(json, R"("nodes": [{"mesh": 0, "name": "root"}])",
                  R"("nodes": [{"name": "hips", "translation": [10, 0, 0], "children": [1]},
                    {"name": "Body", "mesh": 0, "scale": [2, 2, 2]}],
                    "materials": [{"name": "Tops_CLOTH"}],
                    "skins": [{"joints": [1, 0, 7]}],
                    "animations": [{"name": "wave", "channels": [],
                       "samplers": [{"input": 2, "output": 2}]}])");
  // Gives the primitive material 0, whose name joins the part's name.
  json = replaced(json, R"("indices": 1})", R"("indices": 1, "material": 0})");
  // Accessor 2 reads bufferView 0's 36 bytes as nine float scalars: 0,0,0,1,0,0,0,1,0.
  json = replaced(json, R"("type": "SCALAR"}])", R"("type": "SCALAR"},
    {"bufferView": 0, "componentType": 5126, "count": 9, "type": "SCALAR"}])");
  write_text("scene.gltf", json);
  const GltfModel m = loaded("scene.gltf");
  ASSERT_EQ(m.parts.size(), 1u);
  // With the mesh name emptied, the part is named from its node and material.
  EXPECT_EQ(m.parts[0].name, "Body/Tops_CLOTH");
  // Positions are baked through the node chain: (1,0,0) is scaled by 2 to (2,0,0) and moved by 10
  // to x = 12. (0,0,0) lands at x = 10.
  EXPECT_EQ(m.parts[0].vertices[0].position.x, 10.0f);
  EXPECT_EQ(m.parts[0].vertices[1].position.x, 12.0f);
  EXPECT_EQ(m.parts[0].vertices[2].position.y, 2.0f);
  std::string name;
  // Joint indices follow the skin's list [1, 0, 7]: joint 0 is node 1 "Body" and joint 1 is node 0
  // "hips". Joint 3 lies past the end of the list.
  EXPECT_TRUE(copy_gltf_joint_name(m, 0, name));
  EXPECT_EQ(name, "Body");
  EXPECT_TRUE(copy_gltf_joint_name(m, 1, name));
  EXPECT_EQ(name, "hips");
  EXPECT_FALSE(copy_gltf_joint_name(m, 2, name));  // node 7 does not exist
  EXPECT_FALSE(copy_gltf_joint_name(m, 3, name));
  ASSERT_EQ(m.animations.size(), 1u);
  EXPECT_EQ(m.animations[0].name, "wave");
  EXPECT_EQ(m.animations[0].duration, 1.0f);
}

TEST(GltfModel, MalformedAndHostileFilesAreRefused) {
  testing::ScopedWorkDir dir;
  const std::string good = kest::testing::one_triangle().json();
  struct Case {
    const char* what;
    std::string from, to;
    const char* message;  // a part of the error text
  };
  // Each case makes one text replacement in the good file. An empty fragment matches any message,
  // so those cases only require a refusal. The huge count 2^62 times 12 bytes per VEC3 is 3 *
  // 2^64, which wraps to 0 in 64-bit arithmetic. The offset is 2^64 - 16. The 4000 base64 digits
  // decode to 3000 bytes against a byteLength of 44.
  const Case cases[] = {
      {"positions past their view", R"("count": 3, "type": "VEC3")",
       R"("count": 4, "type": "VEC3")", "runs past the end"},
      {"a huge count", R"("count": 3, "type": "VEC3")",
       R"("count": 4611686018427387904, "type": "VEC3")", "runs past the end"},
      {"a huge accessor offset", R"("bufferView": 0, "componentType")",
       R"("bufferView": 0, "byteOffset": 18446744073709551600, "componentType")", ""},
      {"an accessor that does not exist", R"("POSITION": 0)", R"("POSITION": 9)", "accessor 9"},
      {"a view that does not exist", R"("bufferView": 1, "componentType")",
       R"("bufferView": 5, "componentType")", ""},
      {"a buffer that does not exist", R"({"buffer": 0, "byteOffset": 0)",
       R"({"buffer": 3, "byteOffset": 0)", "names no buffer"},
      {"a view longer than its buffer", R"("byteOffset": 0, "byteLength": 36)",
       R"("byteOffset": 0, "byteLength": 4000)", "outside its buffer"},
      {"a buffer shorter than it says", R"("byteLength": 44)", R"("byteLength": 4400)", ""},
      {"a bin file that does not exist", R"("uri": "data:)", R"("uri": "nothing.bin", "x": "data:)",
       ""},
      {"a stride shorter than an element", R"("byteOffset": 0, "byteLength": 36})",
       R"("byteOffset": 0, "byteLength": 36, "byteStride": 4})", "stride"},
      {"positions as bytes", R"("componentType": 5126)", R"("componentType": 5121)",
       "wrong element type"},
      {"a node that is its own child", R"("name": "root"})", R"("name": "root", "children": [0]})",
       "cycle"},
      {"a two-node cycle", R"("nodes": [{"mesh": 0, "name": "root"}])",
       R"("nodes": [{"mesh": 0, "children": [1]}, {"children": [0]}])", "cycle"},
      {"a node with two parents", R"("nodes": [{"mesh": 0, "name": "root"}])",
       R"("nodes": [{"children": [2]}, {"children": [2]}, {"mesh": 0}])", "more than one parent"},
      {"a child that does not exist", R"("name": "root"})", R"("name": "root", "children": [4]})",
       "does not exist"},
      {"a mesh that does not exist", R"("nodes": [{"mesh": 0)", R"("nodes": [{"mesh": 2)",
       "does not exist"},
      {"a malformed translation", R"("name": "root"})", R"("name": "root", "translation": [1]})",
       ""},
      {"a long data URI of the wrong size", "base64,", "base64," + std::string(4000, 'A'),
       "Failed to decode"},
      {"not JSON at all", R"({"asset")", R"(}{"asset")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string json = replaced(good, c.from, c.to);
    // Fails if the replacement text was not found, so no case can quietly test the unchanged file.
    ASSERT_NE(json, good);
    std::string message = failure(json);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // Each message must be a single line of at most 303 characters.
    EXPECT_LE(message.size(), 303u);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(GltfModel, TrianglesWithAnIndexPastTheVertexCountAreLeftOut) {
  testing::ScopedWorkDir dir;
  MeshFile file = kest::testing::one_triangle();
  file.indices = {0, 1, 3, 0, 1, 2, 7, 1, 2, 2, 1, 0};
  write_text("tri.gltf", file.json());
  const GltfModel m = loaded("tri.gltf");
  ASSERT_EQ(m.parts.size(), 1u);
  // The triangles (0,1,3) and (7,1,2) name vertices past the third and are dropped, leaving 2 of
  // the 4 triangles.
  EXPECT_EQ(m.parts[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(gltf_triangle_count(m), 2u);
}

TEST(GltfModel, MissingAndEmptyFilesAndBinaryOddities) {
  testing::ScopedWorkDir dir;
  auto missing = load_gltf_model("missing.gltf");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  // The message is the operating system's text alone, with no path added.
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
  std::filesystem::create_directory("folder.gltf");
  auto folder = load_gltf_model("folder.gltf");
  ASSERT_TRUE(std::holds_alternative<std::string>(folder));
  EXPECT_EQ(std::get<std::string>(folder), "Is a directory");
  write_text("empty.gltf", "");
  EXPECT_TRUE(std::holds_alternative<std::string>(load_gltf_model("empty.gltf")));
  // A binary file whose BIN chunk is shorter than its buffer, and one whose
  // buffer is empty.
  for (const char* length : {"64", "0"}) {
    std::string json =
        std::string(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)") + length + "}]}";
    while (json.size() % 4 != 0) json += ' ';
    std::string bin(4, '\0');
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The total length covers the 12-byte header, two 8-byte chunk headers and both chunk bodies.
    // The BIN chunk holds 4 zero bytes, fewer than the declared 64, and the declared 0 makes an
    // empty buffer.
    std::string glb = "glTF" + u32(2) +
                      u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size())) +
                      u32(static_cast<std::uint32_t>(json.size())) + "JSON" + json +
                      u32(static_cast<std::uint32_t>(bin.size())) + std::string("BIN\0", 4) + bin;
    write_text("odd.glb", glb);
    auto result = load_gltf_model("odd.glb");
    EXPECT_TRUE(std::holds_alternative<std::string>(result)) << length;
  }
}

}  // namespace
}  // namespace kest::gfx
