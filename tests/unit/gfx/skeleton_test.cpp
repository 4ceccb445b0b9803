// The generated humanoid skeleton: bone placement from the bounding box,
// the two-nearest-bones binding, and posing by joint angles.
#include "gfx/skeleton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kest::gfx {
namespace {

// A model of one part holding the given points (no triangles needed).
GltfModel model_of(std::initializer_list<Vec3> points) {
  GltfModel m;
  m.parts.emplace_back();
  for (Vec3 p : points) m.parts[0].vertices.push_back({p, {}, {}});
  return m;
}

// The corners of a box 2 wide, 4 high and 1 deep, x centred on 5.
GltfModel box_2x4() {
  GltfModel m = model_of({});
  for (int i = 0; i < 8; ++i) {
    m.parts[0].vertices.push_back(
        {{i & 1 ? 6.0f : 4.0f, i & 2 ? 4.0f : 0.0f, i & 4 ? 0.5f : -0.5f}, {}, {}});
  }
  return m;
}

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST(Skeleton, BonesFromTheBoundingBox) {
  GltfModel m = box_2x4();
  ASSERT_EQ(auto_rig_model(m), 12);
  ASSERT_EQ(m.skeleton.size(), 12u);
  expect_near(m.skeleton[3].head, {5, 3.44f, 0});
  expect_near(m.skeleton[3].tail, {5, 4, 0});
  expect_near(m.skeleton[5].tail, {5.95f, 2.8f, 0});
  expect_near(m.skeleton[7].tail, {4.05f, 2.8f, 0});
  expect_near(m.skeleton[11].tail, {4.82f, 0.08f, 0});
  for (std::size_t k = 0; k < 12; ++k) EXPECT_LT(m.skeleton[k].parent, static_cast<int>(k));
  EXPECT_EQ(m.skeleton[0].parent, -1);
  EXPECT_EQ(m.skeleton[5].parent, 4);
  // A second rig replaces the skeleton rather than adding to it.
  EXPECT_EQ(auto_rig_model(m), 12);
  EXPECT_EQ(m.skeleton.size(), 12u);
}

TEST(Skeleton, NoFiniteBoxNoRig) {
  GltfModel empty;
  EXPECT_EQ(auto_rig_model(empty), 0);
  EXPECT_TRUE(empty.skeleton.empty());
  GltfModel m = box_2x4();
  ASSERT_EQ(auto_rig_model(m), 12);
  const float before = m.skeleton[3].head.y;
  m.parts[0].vertices[0].position.y = std::numeric_limits<float>::infinity();
  EXPECT_EQ(auto_rig_model(m), 0);
  EXPECT_EQ(m.skeleton[3].head.y, before);  // unchanged
}

TEST(Skeleton, BindingToTheTwoNearestBones) {
  GltfModel m = box_2x4();
  // On the lower spine (x 5, y 2 .. 2.48), and a NaN point.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  m.parts[0].vertices.push_back({{5, 2.2f, 0}, {}, {}});
  m.parts[0].vertices.push_back({{nan, 1, 0}, {}, {}});
  ASSERT_EQ(auto_rig_model(m), 12);
  const GltfVertex& on = m.parts[0].vertices[8];
  EXPECT_EQ(on.joints[0], 0);
  EXPECT_NE(on.joints[1], 0);
  // Distance 0 gives q = 10000; the second bone's q follows from its distance.
  const SkeletonJoint& b = m.skeleton[on.joints[1]];
  Vec3 e = b.tail - b.head;
  float t = std::clamp(dot(Vec3{5, 2.2f, 0} - b.head, e) / dot(e, e), 0.0f, 1.0f);
  float d = length(Vec3{5, 2.2f, 0} - (b.head + e * t));
  float qb = 1.0f / (d * d + 1e-4f);
  EXPECT_NEAR(on.weights[0], 1.0f / (1.0f + 1e-4f * qb), 1e-6);
  EXPECT_NEAR(on.weights[0] + on.weights[1], 1.0f, 1e-6);
  EXPECT_EQ(on.weights[2], 0.0f);
  const GltfVertex& lost = m.parts[0].vertices[9];
  EXPECT_EQ(lost.weights[0], 1.0f);  // guarded, not 0 / 0
  EXPECT_EQ(lost.weights[1], 0.0f);
}

TEST(Skeleton, RestPoseKeepsTheShape) {
  GltfModel m = box_2x4();
  auto unrigged = pose_skeleton_matrices(m, std::vector<float>{1, 2, 3});
  ASSERT_EQ(unrigged.size(), 1u);
  for (std::size_t i = 0; i < 8; ++i) expect_near(unrigged[0][i], m.parts[0].vertices[i].position);
  ASSERT_EQ(auto_rig_model(m), 12);
  for (const auto& angles : {std::vector<float>{}, std::vector<float>(36, 0.0f)}) {
    auto posed = pose_skeleton_matrices(m, angles);
    for (std::size_t i = 0; i < 8; ++i) expect_near(posed[0][i], m.parts[0].vertices[i].position);
  }
}

TEST(Skeleton, QuarterTurnOfTheLowerSpine) {
  GltfModel m = box_2x4();
  ASSERT_EQ(auto_rig_model(m), 12);
  // Every bone hangs from joint 0, so the whole model turns about the
  // vertical line through (5, 2, 0): (x, z) relative to it becomes (z, -x).
  auto posed = pose_skeleton_matrices(m, std::vector<float>{0, 1.5707964f, 0});
  for (std::size_t i = 0; i < 8; ++i) {
    Vec3 p = m.parts[0].vertices[i].position;
    expect_near(posed[0][i], {5 + p.z, p.y, -(p.x - 5)});
  }
  // Extra angles are ignored; a turn of the +x lower arm alone leaves a
  // point bound only to the spine where it was.
  GltfModel spine = model_of({{5, 0, 0}, {5, 4, 0}, {5, 2.2f, 0}});
  ASSERT_EQ(auto_rig_model(spine), 12);
  std::vector<float> angles(40, 0.0f);
  angles[15] = 1.0f;
  auto bent = pose_skeleton_matrices(spine, angles);
  expect_near(bent[0][2], {5, 2.2f, 0});
}

}  // namespace
}  // namespace kest::gfx
