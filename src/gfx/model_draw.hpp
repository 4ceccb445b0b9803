// Flat-lit triangle meshes given as placed vertices and index triples: the
// script meshes of `draw_mesh` and the parts of loaded glTF models. All
// vertices are projected at once on the compute device; each triangle is
// then culled by its mean depth, coloured once, fogged and pushed flat.
// A triangle that passes the cull but has a corner on or behind the cull
// plane is cut at that plane, so no corner is projected through a zero or
// negative divisor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/draw_list.hpp"
#include "gfx/scene3d.hpp"

namespace kest::gfx {

// The cull plane of these meshes: a triangle is kept while its mean view
// depth is above 0.02 - camera distance.
inline constexpr float kMeshNearGap = 0.02f;

enum class FaceColouring {
  kLit,      // the colour lit with the face normal and centre
  kUnlit,    // the colour as is (flat shading)
  kRainbow,  // rainbow_face_colour of the triangle's position in the list
};

// The colour of a model part, from the first word its lower-cased name
// contains: hair, cloth, top, wing, star; skin colour otherwise.
Rgb model_part_colour(std::string_view name);

// A colour cycling with the triangle number k.
Rgb rainbow_face_colour(std::size_t k);

// A model point in the world: scaled, its y and z mirrored, turned by the
// yaw about the vertical axis and moved to `at`.
Vec3 place_model_point(Vec3 p, Vec3 at, float scale, float sin_yaw, float cos_yaw);

// Draws the triangles (index triples; a triple naming a vertex past the end
// is skipped, an incomplete last triple ignored) of the placed vertices.
void draw_indexed_triangles(DrawList& list, const Camera& camera, const Scene3d& scene, Rgb colour,
                            FaceColouring colouring, std::span<const Vec3> placed,
                            std::span<const std::uint32_t> indices);

}  // namespace kest::gfx
