/*
 * Loads and draws KMSH triangle models. parse_mesh_file checks the tag and the promised record
 * count against the byte length, then copies three corners and one colour per record into a
 * LoadedMesh; read_mesh_file only fetches the raw bytes. draw_loaded_mesh runs each corner through
 * deform_mesh_point, turns it about the vertical axis, scales and moves it, and skips triangles
 * wholly before the near threshold. It clips the rest, recolours them with shift_mesh_colour and
 * pushes each as a fan sharing one mean depth.
 */
#include "gfx/mesh_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "gfx/triangles_3d.hpp"
#include "host/files.hpp"

namespace kest::gfx {
namespace {

// The byte at `at` is the lowest; the caller must have checked that at + 3 is inside the span.
std::uint32_t read_u32_le(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

float read_f32_le(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t bits = read_u32_le(b, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

std::uint32_t byte_channel(float v) {
  // Written as !(v > 0) so NaN also gives 0.
  if (!(v > 0)) return 0;
  // Truncates: 127.9 gives 127, 300 gives 255.
  return static_cast<std::uint32_t>(std::min(v, 255.0f));
}

}  // namespace

std::variant<LoadedMesh, MeshFileFault> parse_mesh_file(std::span<const std::uint8_t> bytes) {
  // The header must be checked before offsets 8 and 12 are read; bytes 4 to 7 are never read.
  if (bytes.size() < kMeshHeaderBytes || std::memcmp(bytes.data(), "KMSH", 4) != 0) {
    return MeshFileFault::kBadHeader;
  }
  LoadedMesh mesh;
  mesh.height = read_f32_le(bytes, 8);
  std::uint64_t n = read_u32_le(bytes, 12);
  // 64-bit sizes: 16 + 39 * n cannot wrap, so a huge count is refused
  // before anything is reserved or read.
  std::uint64_t needed = kMeshHeaderBytes + kMeshRecordBytes * n;
  if (static_cast<std::uint64_t>(bytes.size()) < needed) return MeshFileFault::kTruncated;
  mesh.positions.reserve(static_cast<std::size_t>(3 * n));
  mesh.colours.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    // Record i starts at 16 + 39 i, so record 2 starts at byte 94.
    std::size_t at = static_cast<std::size_t>(kMeshHeaderBytes + kMeshRecordBytes * i);
    for (std::size_t k = 0; k < 3; ++k) {
      // Corner k sits 12 k bytes into the record, and the colour bytes follow at offsets 36 to 38.
      std::size_t v = at + 12 * k;
      mesh.positions.push_back(
          {read_f32_le(bytes, v), read_f32_le(bytes, v + 4), read_f32_le(bytes, v + 8)});
    }
    mesh.colours.push_back({bytes[at + 36], bytes[at + 37], bytes[at + 38]});
  }
  return mesh;
}

MeshFileBytes read_mesh_file(const std::string& path) {
  MeshFileBytes out;
  std::string file;
  // A nonzero result is an error code; only its text is returned, with no bytes.
  if (int err = read_regular_file(path, file, kMaxWholeFileBytes)) {
    out.error = read_failure_text(err);
    return out;
  }
  out.bytes.assign(file.begin(), file.end());
  return out;
}

Rgb shift_mesh_colour(const MeshHue& hue, std::array<std::uint8_t, 3> rgb) {
  // The identity hue skips the float path, so the colour comes back exact.
  if (hue.angle == 0 && hue.scale == 1) return pack_rgb(rgb[0], rgb[1], rgb[2]);
  float cg = std::cos(hue.angle), sg = std::sin(hue.angle);
  // d, p and q weight the three inputs in rotated order for each output channel. At angle 0 p and
  // q are 0, so scale 0.5 turns (200, 100, 50) into (100, 50, 25).
  float d = hue.scale * (cg + (1 - cg) / 3);
  float p = hue.scale * ((1 - cg) / 3 + sg * 0.5773503f);
  float q = hue.scale * ((1 - cg) / 3 - sg * 0.5773503f);
  float r = rgb[0], g = rgb[1], b = rgb[2];
  return pack_rgb(byte_channel(d * r + q * g + p * b), byte_channel(p * r + d * g + q * b),
                  byte_channel(q * r + p * g + d * b));
}

Vec3 deform_mesh_point(Vec3 p, float height, const LoadedMeshPlacement& at) {
  // A zero or negative height is raised to 0.0001 so every division by h below stays finite.
  float h = std::max(height, 0.0001f);
  float ax = std::fabs(p.x), ay = std::fabs(p.y);
  // The sideways terms use this sign, so the two halves in x move in opposite directions.
  float sign = p.x >= 0 ? 1.0f : -1.0f;
  float e0 = clamp01((ax - 0.13f * h) / (0.4f * h));
  float e1 = clamp01(1 - std::fabs(p.y + 0.68f * h) / (0.3f * h));
  float inner = e0 * e1;
  float b = clamp01((ax - 0.29f * h) / (0.28f * h));
  float outer = b * e1;
  float a = clamp01((ay / h - 0.4f) / 0.45f);
  float hh = clamp01((0.45f * h - ay) / (0.45f * h)) * (1 - inner);
  float k = clamp01((0.16f * h - ay) / (0.16f * h));
  float j = at.side_step * sign * hh;
  float v = at.bulge * h * (a * a - 0.6f * inner);
  // This lift is applied only while the side step j is positive.
  float l = j > 0 ? -0.45f * h * k * (1 - inner) * j : 0.0f;
  float bend = at.bend * hh;
  return {p.x + at.shear * ay, p.y - 0.22f * h * bend + l,
          p.z + v + sign * at.side_push * (inner + 0.7f * outer) + j + 0.16f * h * bend};
}

void draw_loaded_mesh(DrawList& list, const Camera& camera, const LoadedMesh& mesh,
                      const LoadedMeshPlacement& at, const MeshHue& hue) {
  float c = std::cos(at.turn), s = std::sin(at.turn);
  float near = camera.near_threshold();
  // Uses the shorter of the two arrays, so mismatched lengths never read past either one.
  std::size_t n = std::min(mesh.colours.size(), mesh.positions.size() / 3);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<ColourVertex, 3> v{};
    std::array<float, 3> depth{};
    for (std::size_t k = 0; k < 3; ++k) {
      Vec3 d = deform_mesh_point(mesh.positions[3 * i + k], mesh.height, at);
      Vec3 w{(d.x * c + d.z * s) * at.scale + at.x, d.y * at.scale + at.y,
             (d.z * c - d.x * s) * at.scale + at.z};
      v[k] = {w.x, w.y, w.z};
      depth[k] = camera.view_depth(w.x, w.y, w.z);
    }
    // A triangle with all three corners at or before the near threshold is dropped before
    // clipping.
    if (depth[0] <= near && depth[1] <= near && depth[2] <= near) continue;
    ClippedTriangle clipped = clip_triangle_near(v, depth, near);
    if (clipped.count < 3) continue;
    Rgb colour = shift_mesh_colour(hue, mesh.colours[i]);
    // Four entries, because clipping a triangle can leave four corners.
    std::array<Camera::Projected, 4> q{};
    float mean = 0;
    bool finite = true;
    for (std::size_t k = 0; k < clipped.count; ++k) {
      const ColourVertex& p = clipped.v[k];
      q[k] = camera.project_point(p.x, p.y, p.z);
      finite = finite && std::isfinite(q[k].x) && std::isfinite(q[k].y);
      mean += q[k].depth;
    }
    // A single non-finite corner drops the whole triangle.
    if (!finite) continue;
    mean /= static_cast<float>(clipped.count);
    // A fan from q[0]: three corners give one triangle and four give two, all at the same mean
    // depth.
    for (std::size_t k = 2; k < clipped.count; ++k) {
      list.push_triangle(colour, q[0].x, q[0].y, mean, q[k - 1].x, q[k - 1].y, mean, q[k].x, q[k].y,
                         mean);
    }
  }
}

}  // namespace kest::gfx
