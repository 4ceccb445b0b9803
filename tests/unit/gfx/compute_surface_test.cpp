#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/compute_device.hpp"
#include "gfx/surface_points.hpp"

namespace kest::gfx {
namespace {

TEST(ComputeDevice, ProjectsLikeTheCamera) {
  ComputeDevice& device = ensure_cpu_compute_device();
  EXPECT_EQ(&device, &ensure_cpu_compute_device());
  EXPECT_EQ(device.name(), "CPU");
  EXPECT_FALSE(device.supports_shared_memory());
  EXPECT_FALSE(device.supports_half_floats());
  Camera camera;
  camera.centre_x = 400;
  camera.centre_y = 300;
  camera.focal = 500;
  camera.distance = 10;
  std::vector<float> points{1, 2, 0, 0, 0, 10};
  std::vector<float> out(6, -1);
  device.project_points(points, camera, out);
  EXPECT_EQ(out, (std::vector<float>{450, 400, 0, 400, 300, 10}));
  device.project_points(points, camera, {});  // empty output: nothing happens

  // Many points across several tasks agree with one-at-a-time projection.
  host::WorkerPool pool(3);
  CpuDevice cpu(pool);
  std::vector<float> many(3 * 10000), bulk(many.size());
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::sin(static_cast<float>(i));
  cpu.project_points(many, camera, bulk);
  for (std::size_t k = 0; k < 10000; k += 997) {
    auto p = camera.project_point(many[3 * k], many[3 * k + 1], many[3 * k + 2]);
    EXPECT_EQ(bulk[3 * k], p.x);
    EXPECT_EQ(bulk[3 * k + 2], p.depth);
  }
}

TEST(ComputeDevice, NBody) {
  ComputeDevice& device = ensure_cpu_compute_device();
  std::vector<float> pos{0, 0, 0, 1, 0, 0}, masses{1, 1}, out(6, 9);
  device.nbody_accelerations(pos, masses, out, 1, 0);
  EXPECT_EQ(out, (std::vector<float>{1, 0, 0, -1, 0, 0}));
  device.nbody_accelerations(pos, masses, out, 1, 1);
  EXPECT_NEAR(out[0], 0.35355339f, 1e-7f);
  EXPECT_NEAR(out[3], -0.35355339f, 1e-7f);
  std::vector<float> untouched(6, 9);
  device.nbody_accelerations(pos, {}, untouched, 1, 0);
  device.nbody_accelerations({}, {}, {}, 1, 0);
  // Too short an output or position array is refused before any work.
  std::vector<float> short_out(5, 9);
  device.nbody_accelerations(pos, masses, short_out, 1, 0);
  device.nbody_accelerations(std::span(pos).first(3), masses, untouched, 1, 0);
  EXPECT_EQ(short_out, std::vector<float>(5, 9));
  EXPECT_EQ(untouched, std::vector<float>(6, 9));
}

TEST(SurfacePoints, Kinds) {
  SurfaceDesc d;
  d.origin_x = 1;
  d.origin_y = 2;
  d.origin_z = 3;
  d.surface_kind = 0;
  Vec3 centre = eval_surface_point(d, 0.5f, 0.5f);
  EXPECT_EQ(centre.x, 1.0f);
  EXPECT_EQ(centre.z, 3.0f);
  d.surface_kind = 1;
  Vec3 a = eval_surface_point(d, 0.3f, 0.7f);
  d.surface_kind = 7;
  Vec3 b = eval_surface_point(d, 0.3f, 0.7f);
  d.surface_kind = static_cast<std::uint32_t>(-1);
  Vec3 c = eval_surface_point(d, 0.3f, 0.7f);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, c.y);
  EXPECT_EQ(eval_surface_point(d, 0, 0).y, 3.0f);  // top pole
  d.surface_kind = 2;
  EXPECT_NEAR(eval_surface_point(d, 0, 0.5f).x, eval_surface_point(d, 1, 0.5f).x, 1e-6f);
  EXPECT_NEAR(eval_surface_point(d, 0, 0.5f).z, eval_surface_point(d, 1, 0.5f).z, 1e-6f);
  d.surface_kind = 3;
  Vec3 tip = eval_surface_point(d, 0.4f, 1);
  EXPECT_EQ(tip.x, 1.0f);
  EXPECT_EQ(tip.y, 3.0f);
  EXPECT_EQ(tip.z, 3.0f);
  d.surface_kind = 4;
  EXPECT_EQ(eval_surface_point(d, 0.2f, 0).y, 1.0f);        // lowest point
  EXPECT_NEAR(eval_surface_point(d, 0, 1).y, 2.0f, 1e-6f);  // the rim at the equator
  EXPECT_NEAR(eval_surface_point(d, 0, 1).x, 2.0f, 1e-6f);
}

}  // namespace
}  // namespace kest::gfx
