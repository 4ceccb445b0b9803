/*
 * Loads a glTF or GLB file into a flat GltfModel. The bytes come through the host regular-file
 * reader and go to tinygltf, with image decoding switched off and reads of named files kept inside
 * the model's folder. ModelBuilder then copies node names and skins, reads animation durations,
 * and checks that the nodes form a forest. It then walks the scene depth first, multiplying parent
 * and node transforms, and bakes each placed mesh's triangle primitives into moved positions.
 * Every accessor goes through read_accessor's bounds checks, running totals cap the expansion, and
 * the first fault text is returned instead of a model.
 */
#include "gfx/gltf_model.hpp"

#include <tiny_gltf.h>

#include "gfx/gltf_files.hpp"
#include "host/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>

namespace kest::gfx {
namespace {

// A 3 x 4 affine transform, rows of (linear part | translation).
struct Affine {
  // Starts as the identity. Row i holds the i-th row of the linear part in columns 0..2 and the
  // translation in column 3; the fourth row is implicitly (0, 0, 0, 1).
  std::array<std::array<double, 4>, 3> r{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

  // Computes this x b, so b applies first. The translation column is this's linear part times b's
  // translation, plus this's own translation. Example: a translation by (1,0,0) times a scale by 2
  // takes the point (1,0,0) to (3,0,0).
  Affine operator*(const Affine& b) const {
    Affine out;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) {
        double v = r[i][0] * b.r[0][j] + r[i][1] * b.r[1][j] + r[i][2] * b.r[2][j];
        out.r[i][j] = j == 3 ? v + r[i][3] : v;
      }
    }
    return out;
  }
  // Transforms a point (w = 1) in double precision and narrows each coordinate back to float.
  Vec3 apply(Vec3 p) const {
    auto row = [&](int i) {
      return static_cast<float>(r[i][0] * p.x + r[i][1] * p.y + r[i][2] * p.z + r[i][3]);
    };
    return {row(0), row(1), row(2)};
  }
};

using Fault = std::string;  // empty: no fault

// The node's own transform: its matrix, else translation x rotation x scale.
Fault node_transform(const tinygltf::Node& node, std::size_t index, Affine& out) {
  auto bad = [&] { return "node " + std::to_string(index) + " has a malformed transform"; };
  // Starting from the identity means a node with neither a matrix nor any TRS field keeps an
  // identity transform.
  out = Affine{};
  if (!node.matrix.empty()) {
    if (node.matrix.size() != 16) return bad();
    for (int i = 0; i < 3; ++i) {
      // glTF stores the 4x4 matrix column-major, so row i and column j sit at j*4+i. The fourth
      // row is not read.
      for (int j = 0; j < 4; ++j) out.r[i][j] = node.matrix[static_cast<std::size_t>(j * 4 + i)];
    }
    return {};
  }
  // Each TRS field may be absent, but when it is present it must have exactly its glTF length.
  if ((!node.translation.empty() && node.translation.size() != 3) ||
      (!node.rotation.empty() && node.rotation.size() != 4) ||
      (!node.scale.empty() && node.scale.size() != 3)) {
    return bad();
  }
  if (!node.rotation.empty()) {
    double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    double n = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion leaves the linear part as the identity instead of dividing by zero.
    // Normalising first turns a slightly off-unit rotation into a pure rotation.
    if (n > 0) {
      x /= n, y /= n, z /= n, w /= n;
      out.r = {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0},
                {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0},
                {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0}}};
    }
  }
  if (!node.scale.empty()) {
    for (int i = 0; i < 3; ++i) {
      // Scaling column j by scale[j] gives R x S, so the scale applies before the rotation.
      for (int j = 0; j < 3; ++j) out.r[i][j] *= node.scale[static_cast<std::size_t>(j)];
    }
  }
  if (!node.translation.empty()) {
    // The translation is written last because it only fills column 3, which yields T x R x S.
    for (int i = 0; i < 3; ++i) out.r[i][3] = node.translation[static_cast<std::size_t>(i)];
  }
  return {};
}

// The elements of one accessor, checked to lie inside its buffer view and
// buffer: element k starts at base + k * stride.
struct AccessorData {
  // Points into the tinygltf buffer's bytes, so it is only valid while that model lives. After a
  // successful read it already includes the view and accessor offsets.
  const unsigned char* base = nullptr;
  // The number of bytes between consecutive elements; read_accessor makes sure it is never less
  // than one element.
  std::size_t stride = 0;
  std::size_t count = 0;
  int component_type = 0;
};

// Bytes per component for the types this file reads. Any other type gives 0, but read_accessor
// rejects such types through its allowed list before the size is used.
std::size_t component_bytes(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// `components` per element; `allowed` lists the component types accepted.
Fault read_accessor(const tinygltf::Model& m, int index, int type, std::size_t components,
                    std::initializer_list<int> allowed, AccessorData& out) {
  const std::string what = "accessor " + std::to_string(index);
  if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) {
    return what + " does not exist";
  }
  const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
  // Sparse accessors would need their substituted values merged in, so they are refused.
  if (a.sparse.isSparse) return what + " is sparse, which is not supported";
  if (a.type != type ||
      std::find(allowed.begin(), allowed.end(), a.componentType) == allowed.end()) {
    return what + " has the wrong element type";
  }
  if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size()) {
    return what + " has no buffer view";
  }
  const tinygltf::BufferView& view = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= m.buffers.size()) {
    return what + ": its buffer view names no buffer";
  }
  const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(view.buffer)].data;
  // Written as a subtraction so that byteOffset + byteLength cannot overflow. The first test keeps
  // that subtraction from wrapping.
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
    return what + ": its buffer view lies outside its buffer";
  }
  const std::size_t element = components * component_bytes(a.componentType);
  // A byteStride of 0 means tightly packed. For example, a float VEC3 has a 12-byte element and a
  // stride of 12.
  const std::size_t stride = view.byteStride != 0 ? view.byteStride : element;
  if (stride < element) return what + ": its buffer view's stride is shorter than an element";
  out = AccessorData{data.data() + view.byteOffset, stride, 0, a.componentType};
  // An empty accessor skips the range checks and keeps count 0, so nothing is ever read through
  // it.
  if (a.count == 0) return {};
  // offset + (count - 1) * stride + element <= view length, without overflow.
  if (a.byteOffset > view.byteLength || element > view.byteLength - a.byteOffset ||
      a.count - 1 > (view.byteLength - a.byteOffset - element) / stride) {
    return what + ": its data runs past the end of its buffer view";
  }
  // The offset is added only after the range check passes. Example: view length 100, accessor
  // offset 4, element 12, stride 16 gives (100-4-12)/16 = 5, so at most 6 elements fit. The last
  // one starts at 84 and ends at 96.
  out.base += a.byteOffset;
  out.count = a.count;
  return {};
}

// Copies four bytes in host byte order. Using memcpy avoids an unaligned float read, since
// elements need not be aligned in the buffer.
float read_float(const unsigned char* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// The default branch serves UNSIGNED_INT, the only other index type that read_accessor lets
// through.
std::uint32_t read_index(const AccessorData& d, std::size_t k) {
  const unsigned char* p = d.base + k * d.stride;
  switch (d.component_type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return *p;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default: {
      std::uint32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

// Fills one GltfModel from one tinygltf model and holds references to both, so both must outlive
// build(). check_node_tree fills parent_count_, and walk_scene reads it afterwards. The vertex and
// index totals accumulate across every add_mesh call to enforce the model-wide caps.
class ModelBuilder {
 public:
  ModelBuilder(const tinygltf::Model& m, GltfModel& out) : m_(m), out_(out) {}

  Fault build() {
    // Names are copied for every node, whether it is placed or not, so copy_gltf_joint_name can
    // index them by node number.
    for (const tinygltf::Node& node : m_.nodes) out_.node_names.push_back(node.name);
    for (const tinygltf::Skin& skin : m_.skins)
      out_.skins.push_back({{skin.joints.begin(), skin.joints.end()}});
    if (Fault f = read_animations(); !f.empty()) return f;
    if (Fault f = check_node_tree(); !f.empty()) return f;
    // A file with no nodes still shows its meshes: each mesh is added once, untransformed.
    if (m_.nodes.empty()) {
      for (std::size_t i = 0; i < m_.meshes.size(); ++i) {
        if (Fault f = add_mesh(static_cast<int>(i), "", Affine{}); !f.empty()) return f;
      }
      return {};
    }
    return walk_scene();
  }

 private:
  Fault read_animations() {
    for (const tinygltf::Animation& anim : m_.animations) {
      // Starts at 0, so an animation with no samplers, or with only negative key times, gets a
      // duration of 0.
      float latest = 0;
      for (const tinygltf::AnimationSampler& sampler : anim.samplers) {
        AccessorData keys;
        Fault f = read_accessor(m_, sampler.input, TINYGLTF_TYPE_SCALAR, 1,
                                {TINYGLTF_COMPONENT_TYPE_FLOAT}, keys);
        if (!f.empty()) return "animation \"" + anim.name + "\": " + f;
        for (std::size_t k = 0; k < keys.count; ++k) {
          float t = read_float(keys.base + k * keys.stride);
          if (t > latest) latest = t;  // NaN never wins
        }
      }
      out_.animations.push_back({anim.name, latest});
    }
    return {};
  }

  // Nodes must form a forest: every child exists and has one parent, and
  // every node can be reached from a node without a parent (else it sits
  // on a cycle).
  Fault check_node_tree() {
    const std::size_t n = m_.nodes.size();
    // Kept as a member because walk_scene uses it to choose the roots when the file has no scenes.
    parent_count_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const tinygltf::Node& node = m_.nodes[i];
      if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) >= m_.meshes.size()) {
        return "node " + std::to_string(i) + " names a mesh that does not exist";
      }
      for (int child : node.children) {
        if (child < 0 || static_cast<std::size_t>(child) >= n) {
          return "node " + std::to_string(i) + " names a child that does not exist";
        }
        // A child listed twice under the same parent also counts twice and is refused.
        if (++parent_count_[static_cast<std::size_t>(child)] > 1) {
          return "node " + std::to_string(child) + " has more than one parent";
        }
      }
    }
    // Each node has at most one parent here, so this traversal from parentless nodes pushes each
    // reachable node once and cannot loop. Example: with nodes 0 and 1 naming each other as
    // children, each has one parent, neither is pushed, and both stay unreached.
    std::vector<bool> reached(n, false);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < n; ++i) {
      if (parent_count_[i] == 0) stack.push_back(i);
    }
    while (!stack.empty()) {
      std::size_t i = stack.back();
      stack.pop_back();
      reached[i] = true;
      for (int child : m_.nodes[i].children) stack.push_back(static_cast<std::size_t>(child));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!reached[i]) return "node " + std::to_string(i) + " lies on a cycle of nodes";
    }
    return {};
  }

  // The roots of the default scene (scene 0 without one), or every node
  // without a parent when the file has no scenes.
  Fault walk_scene() {
    std::vector<int> roots;
    if (!m_.scenes.empty()) {
      // An out-of-range defaultScene, including a negative one, falls back to scene 0.
      std::size_t s =
          m_.defaultScene >= 0 && static_cast<std::size_t>(m_.defaultScene) < m_.scenes.size()
              ? static_cast<std::size_t>(m_.defaultScene)
              : 0;
      roots = m_.scenes[s].nodes;
    } else {
      for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
        if (parent_count_[i] == 0) roots.push_back(static_cast<int>(i));
      }
    }
    // Guards against a root named twice by the scene, or a root that is also another root's
    // descendant.
    std::vector<bool> placed(m_.nodes.size(), false);
    struct Pending {
      int node;
      Affine parent;
    };
    std::vector<Pending> stack;
    // Roots are pushed in reverse so that the first one pops first, which keeps file order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
      if (*it < 0 || static_cast<std::size_t>(*it) >= m_.nodes.size()) {
        return "the scene names a node that does not exist";
      }
      stack.push_back({*it, Affine{}});
    }
    // Depth first, children in file order; a node listed twice is placed once.
    while (!stack.empty()) {
      Pending p = stack.back();
      stack.pop_back();
      const auto i = static_cast<std::size_t>(p.node);
      if (placed[i]) continue;
      placed[i] = true;
      const tinygltf::Node& node = m_.nodes[i];
      Affine local;
      if (Fault f = node_transform(node, i, local); !f.empty()) return f;
      // parent x local, so the node's own transform applies first and then its ancestors'.
      Affine world = p.parent * local;
      if (node.mesh >= 0) {
        // A skinned mesh is placed by its joints, not by its node.
        if (Fault f = add_mesh(node.mesh, node.name, node.skin >= 0 ? Affine{} : world);
            !f.empty()) {
          return f;
        }
      }
      // Children are pushed in reverse so they pop in file order, each carrying this node's world
      // transform.
      for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) {
        stack.push_back({*c, world});
      }
    }
    return {};
  }

  Fault add_mesh(int mesh_index, const std::string& node_name, const Affine& world) {
    const tinygltf::Mesh& mesh = m_.meshes[static_cast<std::size_t>(mesh_index)];
    const std::string what = "mesh " + std::to_string(mesh_index);
    for (const tinygltf::Primitive& prim : mesh.primitives) {
      // Only triangle lists are baked, with a mode of -1 accepted as well. Any other primitive is
      // skipped without error.
      if (prim.mode != -1 && prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
      auto position = prim.attributes.find("POSITION");
      // A primitive without positions is skipped rather than refused.
      if (position == prim.attributes.end()) continue;
      AccessorData points;
      Fault f = read_accessor(m_, position->second, TINYGLTF_TYPE_VEC3, 3,
                              {TINYGLTF_COMPONENT_TYPE_FLOAT}, points);
      if (!f.empty()) return what + ": " + f;
      // Compared as a subtraction from the cap: the total never exceeds the cap, so neither side
      // can wrap.
      if (points.count > kMaxModelVertices - vertex_total_)
        return "the model has too many vertices";
      GltfPart part;
      // Example: mesh "Body" with material "Tops" gives "Body/Tops". An unnamed mesh on node "Hat"
      // with an unnamed material gives "Hat".
      part.name = !mesh.name.empty() ? mesh.name : node_name;
      if (prim.material >= 0 && static_cast<std::size_t>(prim.material) < m_.materials.size()) {
        const std::string& material = m_.materials[static_cast<std::size_t>(prim.material)].name;
        if (!material.empty()) part.name += "/" + material;
      }
      part.vertices.resize(points.count);
      for (std::size_t k = 0; k < points.count; ++k) {
        const unsigned char* p = points.base + k * points.stride;
        // Reads three floats at byte offsets 0, 4 and 8, which read_accessor checked fit inside
        // one 12-byte element.
        Vec3 local{read_float(p), read_float(p + 4), read_float(p + 8)};
        part.vertices[k].position = world.apply(local);
      }
      if (prim.indices >= 0) {
        AccessorData idx;
        f = read_accessor(
            m_, prim.indices, TINYGLTF_TYPE_SCALAR, 1,
            {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
             TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
            idx);
        if (!f.empty()) return what + ": " + f;
        // A trailing partial triangle is dropped: 8 indices give a count of 6, which is two
        // triangles.
        const std::size_t count = idx.count - idx.count % 3;
        // The cap is tested against the count before bad triangles are dropped, so it bounds the
        // worst case.
        if (count > kMaxModelIndices - index_total_) return "the model has too many triangles";
        // A triangle with an index past the vertex count is left out; the
        // others are kept.
        part.indices.reserve(count);
        for (std::size_t k = 0; k < count; k += 3) {
          const std::uint32_t a = read_index(idx, k), b = read_index(idx, k + 1),
                              c = read_index(idx, k + 2);
          if (a >= points.count || b >= points.count || c >= points.count) continue;
          part.indices.insert(part.indices.end(), {a, b, c});
        }
      } else {
        // Without indices, each three consecutive vertices form a triangle. With 7 vertices the
        // indices are 0..5 and the seventh vertex goes unused.
        const std::size_t count = points.count - points.count % 3;
        if (count > kMaxModelIndices - index_total_) return "the model has too many triangles";
        part.indices.resize(count);
        for (std::size_t k = 0; k < count; ++k) part.indices[k] = static_cast<std::uint32_t>(k);
      }
      // The totals grow only after a primitive is fully built, so a refused primitive adds
      // nothing.
      vertex_total_ += part.vertices.size();
      index_total_ += part.indices.size();
      out_.parts.push_back(std::move(part));
    }
    return {};
  }

  const tinygltf::Model& m_;
  GltfModel& out_;
  std::vector<std::uint32_t> parent_count_;
  std::size_t vertex_total_ = 0, index_total_ = 0;
};

// Pictures are never shown, so they are neither decoded nor required.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                const unsigned char*, int, void*) {
  // Returning true reports the image as loaded, so the load goes on without its pixels.
  return true;
}

// The reader's messages as one line of at most 300 bytes and an ellipsis.
std::string one_line(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    // Each run of line breaks becomes one "; " separator, and breaks before any text add nothing.
    // For example, "a\n\nb\n" gives "a; b".
    if (c == '\n' || c == '\r') {
      gap = !out.empty();
      continue;
    }
    if (gap) out += "; ";
    gap = false;
    out += c;
  }
  // The reader gave no message text at all.
  if (out.empty()) return "not a glTF file";
  // The reader quotes whole data URIs; keep the line readable.
  constexpr std::size_t kLongest = 300;
  if (out.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

}  // namespace

std::variant<GltfModel, std::string> load_gltf_model(const std::string& path) {
  std::string file;
  // A nonzero result is turned into text by read_failure_text and returned in place of a model.
  if (int err = read_regular_file(path, file, kMaxWholeFileBytes)) {
    return read_failure_text(err);
  }
  // The parent directory is what the reader joins named files to. A bare file name gives "", which
  // means the working directory.
  return parse_gltf_model(file, std::filesystem::path(path).parent_path().string());
}

std::variant<GltfModel, std::string> parse_gltf_model(std::string_view file,
                                                      const std::string& folder) {
  if (file.empty()) return std::string("empty file");
  // tinygltf takes the length as an unsigned int, so longer input is refused before the cast
  // below.
  if (file.size() > std::numeric_limits<unsigned int>::max()) return std::string("file too large");

  tinygltf::TinyGLTF reader;
  reader.SetImageLoader(skip_image, nullptr);
  tinygltf::Model raw;
  std::string err, warn;
  // The callbacks keep a pointer to this local, which lives until both reader calls below have
  // returned.
  GltfFolder files{folder};
  read_files_inside(reader, files);
  const auto length = static_cast<unsigned int>(file.size());
  try {
    // Binary GLB files begin with the four-byte "glTF" magic; anything else is parsed as JSON
    // text.
    const bool binary = file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0;
    const bool ok =
        binary ? reader.LoadBinaryFromMemory(&raw, &err, &warn,
                                             reinterpret_cast<const unsigned char*>(file.data()),
                                             length, folder)
               : reader.LoadASCIIFromString(&raw, &err, &warn, file.data(), length, folder);
    if (!ok) return one_line(err);
    GltfModel model;
    Fault fault = ModelBuilder(raw, model).build();
    if (!fault.empty()) return fault;
    return model;
  } catch (const std::exception& e) {
    // The reader indexes some containers with at(); a hostile file may trip it.
    return one_line(e.what());
  }
}

std::size_t gltf_triangle_count(const GltfModel& model) {
  std::size_t indices = 0;
  for (const GltfPart& part : model.parts) indices += part.indices.size();
  // Each part holds whole triangles only, so this division is exact.
  return indices / 3;
}

bool copy_gltf_joint_name(const GltfModel& model, std::uint64_t j, std::string& name) {
  // Only the first skin is consulted. On any false return, name is left untouched.
  if (model.skins.empty() || j >= model.skins[0].joints.size()) return false;
  std::int32_t node = model.skins[0].joints[j];
  // Skin joints were copied unchecked, so the node index is bounded here.
  if (node < 0 || static_cast<std::size_t>(node) >= model.node_names.size()) return false;
  name = model.node_names[static_cast<std::size_t>(node)];
  return true;
}

}  // namespace kest::gfx
