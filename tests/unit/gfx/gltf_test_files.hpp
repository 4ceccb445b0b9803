// Small glTF files written by the tests themselves: a mesh of given
// positions and triangle indices in a .gltf text file whose one buffer is
// embedded as a base64 data URI (or written beside it as a .bin file).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kest::testing {

inline std::string base64(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

struct MeshFile {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<std::uint16_t> indices;
  std::string mesh_name = "tri";
  std::string bin_name;  // empty: embed the buffer as a data URI

  // The buffer: positions, then the indices padded to four bytes.
  std::vector<unsigned char> buffer() const {
    std::vector<unsigned char> out(positions.size() * 4 + (indices.size() * 2 + 3) / 4 * 4);
    std::memcpy(out.data(), positions.data(), positions.size() * 4);
    std::memcpy(out.data() + positions.size() * 4, indices.data(), indices.size() * 2);
    return out;
  }

  std::string json() const {
    const std::vector<unsigned char> data = buffer();
    const std::string uri =
        bin_name.empty() ? "data:application/octet-stream;base64," + base64(data) : bin_name;
    const std::size_t pos_bytes = positions.size() * 4;
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
"nodes": [{"mesh": 0, "name": "root"}],
"meshes": [{"name": ")" +
           mesh_name +
           R"(", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
"buffers": [{"byteLength": )" +
           std::to_string(data.size()) + R"(, "uri": ")" + uri + R"("}],
"bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
           std::to_string(pos_bytes) +
           R"(},
  {"buffer": 0, "byteOffset": )" +
           std::to_string(pos_bytes) + R"(, "byteLength": )" + std::to_string(indices.size() * 2) +
           R"(}],
"accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
           std::to_string(positions.size() / 3) + R"(, "type": "VEC3"},
  {"bufferView": 1, "componentType": 5123, "count": )" +
           std::to_string(indices.size()) + R"(, "type": "SCALAR"}]})";
  }
};

inline MeshFile one_triangle() {
  MeshFile m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.indices = {0, 1, 2};
  return m;
}

// An axis-aligned box between two corners: 8 corners, 12 triangles.
inline MeshFile box(float x0, float y0, float z0, float x1, float y1, float z1,
                    std::string name = "box") {
  MeshFile m;
  for (int i = 0; i < 8; ++i) {
    m.positions.push_back(i & 1 ? x1 : x0);
    m.positions.push_back(i & 2 ? y1 : y0);
    m.positions.push_back(i & 4 ? z1 : z0);
  }
  m.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
               2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  m.mesh_name = std::move(name);
  return m;
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Replaces the first `from` by `to` (the test fails to find it otherwise).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace kest::testing
