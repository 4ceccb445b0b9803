// A generated humanoid skeleton for loaded glTF models: the auto-rig places
// twelve bones at fixed fractions of the model's bounding box and binds each
// vertex to its two nearest bones; posing turns the bones by joint angles and
// moves the vertices with them (linear blend skinning). The model's own glTF
// skins and animations play no part here.
#pragma once

#include <span>
#include <vector>

#include "gfx/gltf_model.hpp"

namespace kest::gfx {

inline constexpr int kAutoRigJoints = 12;

// Builds the skeleton (replacing any earlier one) and the vertex bindings;
// 12, or 0 with nothing changed when the bounding box is not finite (no
// vertices, or an infinite coordinate).
int auto_rig_model(GltfModel& model);

// The posed positions of every part's vertices, part by part. Joint k turns
// by angles[3k], angles[3k+1], angles[3k+2] about x, y and z (radians); a
// missing angle is 0 and extra ones are ignored. Without a skeleton the
// positions are the stored ones.
std::vector<std::vector<Vec3>> pose_skeleton_matrices(const GltfModel& model,
                                                      std::span<const float> angles);

}  // namespace kest::gfx
