// The lighting and fog settings that every lit 3-D push reads: the light
// list, ambient level, the lit-mesh vertex parameters (shadow and rim
// colours, normal tint), the optional material, the optional normal
// override of single triangles, and the depth fog.
#pragma once

#include <optional>
#include <vector>

#include "gfx/fog.hpp"
#include "gfx/lighting.hpp"
#include "gfx/material.hpp"

namespace kest::gfx {

struct Scene3d {
  std::vector<Light> lights;
  VertexLighting vertex;  // also holds the ambient level
  std::optional<Material> material;
  std::optional<Vec3> normal_override;
  Fog fog;

  float ambient() const { return vertex.ambient; }
};

// The drawing colour and flat-shade switch a face is pushed with.
struct FaceStyle {
  Rgb colour = 0xFFFFFF;
  bool flat = false;  // unlit, and the pixels carry the mark
};

}  // namespace kest::gfx
