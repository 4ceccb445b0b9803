/*
 * Draws indexed triangle meshes with flat faces. draw_indexed_triangles copies the placed vertices
 * into one flat array and projects them in a single call on the CPU compute device. It then takes
 * each index triple, culls it by mean depth, chooses the face colour (fixed, rainbow or lit) and
 * fogs it. push_cut_triangle pushes the result whole, or cut at the near plane and fanned. The
 * other functions supply part colours, rainbow colours and placed model points.
 */
#include "gfx/model_draw.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/compute_device.hpp"
#include "gfx/polygons_3d.hpp"

namespace kest::gfx {
namespace {

bool finite(const Camera::Projected& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Pushes the triangle whole when every corner lies beyond `near`; else cuts
// it there and fans the remaining three or four corners.
void push_cut_triangle(DrawList& list, const Camera& camera, Rgb colour,
                       const std::array<Vec3, 3>& world,
                       const std::array<Camera::Projected, 3>& screen, float near) {
  // Every corner is beyond near, so no cut is needed and the projected corners are used directly.
  if (screen[0].depth > near && screen[1].depth > near && screen[2].depth > near) {
    if (!finite(screen[0]) || !finite(screen[1]) || !finite(screen[2])) return;
    list.push_triangle(colour, screen[0].x, screen[0].y, screen[0].depth, screen[1].x, screen[1].y,
                       screen[1].depth, screen[2].x, screen[2].y, screen[2].depth);
    return;
  }
  std::array<ClipVertex, 3> in{};
  for (std::size_t i = 0; i < 3; ++i)
    in[i] = {world[i].x, world[i].y, world[i].z, screen[i].depth, 0};
  std::array<ClipVertex, kMaxClipVertices> cut{};
  // n corners remain after cutting; the corners are reprojected from their cut world positions.
  const std::size_t n = clip_polygon_near(in, cut, near);
  std::array<Camera::Projected, kMaxClipVertices> corner{};
  for (std::size_t i = 0; i < n; ++i) {
    corner[i] = camera.project_point(cut[i].x, cut[i].y, cut[i].z);
    // Rounding at huge coordinates could still put a crossing on the eye.
    if (!finite(corner[i]) || !(camera.distance + corner[i].depth > 0)) return;
  }
  // Fans the cut polygon from corner 0, one triangle per corner after the second.
  for (std::size_t i = 2; i < n; ++i) {
    const auto &a = corner[0], &b = corner[i - 1], &c = corner[i];
    list.push_triangle(colour, a.x, a.y, a.depth, b.x, b.y, b.depth, c.x, c.y, c.depth);
  }
}

}  // namespace

Rgb model_part_colour(std::string_view name) {
  std::string lower(name);
  // Matching ignores case, so "Hair" matches "hair".
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Row {
    std::string_view word;
    Rgb colour;
  };
  // clang-format off
  constexpr std::array<Row, 5> kColours = {{
      {"hair",  0x7A4A28},
      {"cloth", 0x4A86E0},
      {"top",   0x4A86E0},
      {"wing",  0xE6ECF5},
      {"star",  0xFFD24D},
  }};
  // clang-format on
  for (const Row& row : kColours) {
    // Rows are tried in table order, so "top_hair" takes the hair colour.
    if (lower.find(row.word) != std::string::npos) return row.colour;
  }
  // No word matched.
  return 0xF2D6B8;
}

Rgb rainbow_face_colour(std::size_t k) {
  // Each channel maps a sine into 55 to 205; for k = 0 the red channel is floor(0.5 * 150 + 55) =
  // 130.
  auto channel = [k](double phase) {
    return static_cast<std::uint32_t>(
        std::floor((std::sin(0.6 * static_cast<double>(k) + phase) * 0.5 + 0.5) * 150 + 55));
  };
  return pack_rgb(channel(0), channel(2.094), channel(4.189));
}

Vec3 place_model_point(Vec3 p, Vec3 at, float scale, float sin_yaw, float cos_yaw) {
  float x = p.x * scale, z = -p.z * scale;
  // The height comes from at.y minus the scaled model y. x and the negated z are turned by the
  // yaw.
  return {cos_yaw * x + sin_yaw * z + at.x, at.y - p.y * scale, cos_yaw * z - sin_yaw * x + at.z};
}

void draw_indexed_triangles(DrawList& list, const Camera& camera, const Scene3d& scene, Rgb colour,
                            FaceColouring colouring, std::span<const Vec3> placed,
                            std::span<const std::uint32_t> indices) {
  const std::size_t n = placed.size();
  // Nothing to project or index.
  if (n == 0) return;
  std::vector<float> flat(3 * n), projected(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    flat[3 * i] = placed[i].x;
    flat[3 * i + 1] = placed[i].y;
    flat[3 * i + 2] = placed[i].z;
  }
  ensure_cpu_compute_device().project_points(flat, camera, projected);
  // The same threshold culls by mean depth here and cuts corners in push_cut_triangle.
  const float near = kMeshNearGap - camera.distance;
  // Integer division ignores an incomplete last triple.
  for (std::size_t t = 0; t < indices.size() / 3; ++t) {
    const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (a >= n || b >= n || c >= n) continue;
    std::array<Camera::Projected, 3> screen;
    std::array<Vec3, 3> world{placed[a], placed[b], placed[c]};
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t k = indices[3 * t + j];
      screen[j] = {projected[3 * k], projected[3 * k + 1], projected[3 * k + 2]};
    }
    const float mean = (screen[0].depth + screen[1].depth + screen[2].depth) / 3.0f;
    // The negated test also drops a triangle whose mean depth is NaN.
    if (!(mean > near)) continue;
    Rgb face = colour;
    if (colouring == FaceColouring::kRainbow) {
      // Uses the triple's position t, which counts skipped triples too.
      face = rainbow_face_colour(t);
    } else if (colouring == FaceColouring::kLit) {
      // The normal is the cross product of two edges and the centre is the mean of the corners.
      face = light_color_banded(colour, cross(world[1] - world[0], world[2] - world[0]),
                                (world[0] + world[1] + world[2]) * (1.0f / 3.0f), scene.lights,
                                scene.ambient());
    }
    face = apply_depth_fog(scene.fog, face, mean);
    push_cut_triangle(list, camera, face, world, screen, near);
  }
}

}  // namespace kest::gfx
