/*
 * Builds a fixed twelve-bone humanoid skeleton for a model and poses its vertices with it.
 * auto_rig_model measures the bounding box of all vertices, places each kHumanoid bone at
 * fractions of that box, and binds every vertex to its two nearest bones with inverse-square
 * distance weights. pose_skeleton_matrices then builds, joint by joint in index order, a world
 * transform from the parent's and a skin transform relative to the rest pose, and blends the two
 * bound joints per vertex. Until a skeleton exists, posing only copies positions.
 */
#include "gfx/skeleton.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kest::gfx {
namespace {

// One bone of the humanoid: head and tail as (sideways offset in half
// widths, height in model heights above the bottom), and its parent.
struct RigRow {
  // x values scale by half the box width about its centre, y values by the box height above its
  // bottom; every bone lies at the box's centre depth.
  float head_x, head_y, tail_x, tail_y;
  // Index of the parent row, earlier in the table, or -1 for the root.
  std::int32_t parent;
};

// clang-format off
constexpr std::array<RigRow, kAutoRigJoints> kHumanoid = {{
    { 0.00f, 0.50f,  0.00f, 0.62f, -1},  // lower spine
    { 0.00f, 0.62f,  0.00f, 0.74f,  0},  // upper spine
    { 0.00f, 0.74f,  0.00f, 0.84f,  1},  // neck
    { 0.00f, 0.86f,  0.00f, 1.00f,  2},  // head
    { 0.28f, 0.80f,  0.60f, 0.78f,  2},  // upper arm, +x
    { 0.60f, 0.78f,  0.95f, 0.70f,  4},  // lower arm, +x
    {-0.28f, 0.80f, -0.60f, 0.78f,  2},  // upper arm, -x
    {-0.60f, 0.78f, -0.95f, 0.70f,  6},  // lower arm, -x
    { 0.18f, 0.50f,  0.18f, 0.26f,  0},  // upper leg, +x
    { 0.18f, 0.26f,  0.18f, 0.02f,  8},  // lower leg, +x
    {-0.18f, 0.50f, -0.18f, 0.26f,  0},  // upper leg, -x
    {-0.18f, 0.26f, -0.18f, 0.02f, 10},  // lower leg, -x
}};
// clang-format on

float segment_distance(Vec3 p, const SkeletonJoint& joint) {
  // Distance from p to the nearest point of the bone segment; t is the projection parameter
  // clamped to the segment.
  Vec3 e = joint.tail - joint.head;
  float len2 = dot(e, e);
  float t = 0;
  // A near-zero-length bone is measured from its head.
  if (len2 > 1e-9f) t = std::clamp(dot(p - joint.head, e) / len2, 0.0f, 1.0f);
  return length(p - (joint.head + e * t));
}

// A rotation and translation: p -> m p + t.
struct Rigid {
  std::array<float, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  Vec3 t;

  Vec3 turn(Vec3 p) const {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
            m[6] * p.x + m[7] * p.y + m[8] * p.z};
  }
  Vec3 apply(Vec3 p) const { return turn(p) + t; }
  // Composition: (a * b).apply(p) equals a.apply(b.apply(p)), so the right operand acts first.
  Rigid operator*(const Rigid& b) const {
    Rigid out;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        out.m[i * 3 + j] =
            m[i * 3] * b.m[j] + m[i * 3 + 1] * b.m[3 + j] + m[i * 3 + 2] * b.m[6 + j];
      }
    }
    out.t = apply(b.t);
    return out;
  }
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};
// Hamilton product; for unit quaternions it composes the rotations with b applied first.
Quat operator*(Quat a, Quat b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rx(ax) Ry(ay) Rz(az) as one matrix, built from the unit quaternion
// qx * qy * qz.
std::array<float, 9> joint_rotation(float ax, float ay, float az) {
  Quat qx{std::sin(ax / 2), 0, 0, std::cos(ax / 2)};
  Quat qy{0, std::sin(ay / 2), 0, std::cos(ay / 2)};
  Quat qz{0, 0, std::sin(az / 2), std::cos(az / 2)};
  // A product of unit quaternions stays unit, which the matrix formula below relies on.
  Quat q = qx * qy * qz;
  float x = q.x, y = q.y, z = q.z, w = q.w;
  return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
          2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
          2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

}  // namespace

int auto_rig_model(GltfModel& model) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Vec3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  for (const GltfPart& part : model.parts) {
    for (const GltfVertex& v : part.vertices) {
      const Vec3& p = v.position;  // a NaN coordinate never moves a bound
      if (p.x < lo.x) lo.x = p.x;
      if (p.y < lo.y) lo.y = p.y;
      if (p.z < lo.z) lo.z = p.z;
      if (p.x > hi.x) hi.x = p.x;
      if (p.y > hi.y) hi.y = p.y;
      if (p.z > hi.z) hi.z = p.z;
    }
  }
  // An empty model leaves every bound infinite, so the function returns before touching the
  // skeleton.
  for (float b : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) {
    if (!std::isfinite(b)) return 0;
  }
  // The floors keep a flat model from collapsing its bones onto one line or point.
  const float width = std::max(hi.x - lo.x, 0.001f);
  const float height = std::max(hi.y - lo.y, 0.001f);
  const float half = width / 2;
  const float x0 = (lo.x + hi.x) / 2, y0 = lo.y, z0 = (lo.z + hi.z) / 2;

  model.skeleton.clear();
  for (const RigRow& row : kHumanoid) {
    model.skeleton.push_back({{x0 + row.head_x * half, y0 + row.head_y * height, z0},
                              {x0 + row.tail_x * half, y0 + row.tail_y * height, z0},
                              row.parent});
  }

  for (GltfPart& part : model.parts) {
    for (GltfVertex& v : part.vertices) {
      std::uint16_t a = 0, b = 0;
      float da = kInf, db = kInf;
      for (std::size_t k = 0; k < model.skeleton.size(); ++k) {
        float d = segment_distance(v.position, model.skeleton[k]);
        // Strict comparisons keep the lower joint index on ties; the old nearest becomes the
        // second nearest.
        if (d < da) {
          b = a, db = da;
          a = static_cast<std::uint16_t>(k), da = d;
        } else if (d < db) {
          b = static_cast<std::uint16_t>(k), db = d;
        }
      }
      // Inverse-square weights; the 1e-4 keeps a vertex lying on a bone finite. Example: distances
      // 0.1 and 0.3 give about 99.0 and 11.1, normalised to about 0.90 and 0.10.
      float qa = 1.0f / (da * da + 1e-4f), qb = 1.0f / (db * db + 1e-4f);
      float sum = qa + qb;
      v.joints = {a, b, 0, 0};
      // A vertex with no finite distance (a NaN coordinate) follows joint A.
      if (sum > 0 && std::isfinite(sum)) {
        v.weights = {qa / sum, qb / sum, 0, 0};
      } else {
        v.weights = {1, 0, 0, 0};
      }
    }
  }
  return kAutoRigJoints;
}

std::vector<std::vector<Vec3>> pose_skeleton_matrices(const GltfModel& model,
                                                      std::span<const float> angles) {
  std::vector<std::vector<Vec3>> posed(model.parts.size());
  const std::vector<SkeletonJoint>& joints = model.skeleton;
  if (joints.empty()) {
    for (std::size_t i = 0; i < model.parts.size(); ++i) {
      for (const GltfVertex& v : model.parts[i].vertices) posed[i].push_back(v.position);
    }
    return posed;
  }
  // A short angle list leaves later joints unrotated.
  auto angle = [&](std::size_t i) { return i < angles.size() ? angles[i] : 0.0f; };
  std::vector<Rigid> world(joints.size()), skin(joints.size());
  for (std::size_t k = 0; k < joints.size(); ++k) {
    const SkeletonJoint& j = joints[k];
    Rigid local;
    local.m = joint_rotation(angle(3 * k), angle(3 * k + 1), angle(3 * k + 2));
    // A parent at or after k counts as absent, so world[parent] is always already built.
    const bool has_parent = j.parent >= 0 && static_cast<std::size_t>(j.parent) < k;
    const auto parent = static_cast<std::size_t>(has_parent ? j.parent : 0);
    // The joint's frame sits at its head, placed relative to the parent's head.
    local.t = has_parent ? j.head - joints[parent].head : j.head;
    world[k] = has_parent ? world[parent] * local : local;
    Rigid back;
    back.t = Vec3{} - j.head;
    // skin = world * translate(-head). At zero angles world[k] is a pure translation to the head,
    // so skin is the identity and the rest pose comes back unchanged.
    skin[k] = world[k] * back;
  }
  auto skinned = [&](std::uint16_t joint, Vec3 p) {
    // A joint index beyond the skeleton leaves the position unmoved.
    return joint < skin.size() ? skin[joint].apply(p) : p;
  };
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const std::vector<GltfVertex>& vertices = model.parts[i].vertices;
    posed[i].resize(vertices.size());
    for (std::size_t n = 0; n < vertices.size(); ++n) {
      const GltfVertex& v = vertices[n];
      // Only the first two joint slots and weights take part.
      posed[i][n] = skinned(v.joints[0], v.position) * v.weights[0] +
                    skinned(v.joints[1], v.position) * v.weights[1];
    }
  }
  return posed;
}

}  // namespace kest::gfx
