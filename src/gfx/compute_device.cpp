/*
 * Runs both device kernels on the worker pool by splitting the index range into tasks of
 * kPointsPerTask points or kBodiesPerTask bodies. Each index i writes only out[3i..3i+2], so the
 * work of one index never touches another's output. ensure_cpu_compute_device builds one CpuDevice
 * on the shared pool on its first call and returns that same device afterwards.
 */
#include "gfx/compute_device.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kest::gfx {
namespace {

constexpr std::size_t kPointsPerTask = 4096;
constexpr std::size_t kBodiesPerTask = 64;

}  // namespace

void CpuDevice::nbody_accelerations(std::span<const float> positions, std::span<const float> masses,
                                    std::span<float> out, float g, float softening) {
  const std::size_t n = masses.size();
  // Nothing is written when there are no bodies, or when either array holds fewer than 3 floats
  // per body; extra trailing floats are ignored.
  if (n == 0 || out.size() / 3 < n || positions.size() / 3 < n) return;
  const float e2 = softening * softening;
  pool_.run_row_ranges(n, kBodiesPerTask, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      const float px = positions[3 * i], py = positions[3 * i + 1], pz = positions[3 * i + 2];
      float ax = 0, ay = 0, az = 0;
      for (std::size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        float dx = positions[3 * j] - px, dy = positions[3 * j + 1] - py,
              dz = positions[3 * j + 2] - pz;
        // s is 1 / sqrt(r^2 + e2), so f = g m_j / (r^2 + e2)^1.5. For example, dx = 3, dy = 4, dz
        // = 0 and e2 = 0 give s = 0.2 and f = 0.008 g m_j.
        float s = 1.0f / std::sqrt(dz * dz + (dy * dy + dx * dx) + e2);
        float f = g * masses[j] * s * s * s;
        ax += dx * f;
        ay += dy * f;
        az += dz * f;
      }
      out[3 * i] = ax;
      out[3 * i + 1] = ay;
      out[3 * i + 2] = az;
    }
  });
}

void CpuDevice::project_points(std::span<const float> positions, const Camera& camera,
                               std::span<float> out) {
  // Only whole points that fit in both arrays are projected: 10 position floats and 9 output
  // floats give n = 3, and the trailing partial point is dropped.
  const std::size_t n = std::min(positions.size(), out.size()) / 3;
  pool_.run_row_ranges(n, kPointsPerTask, [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      Camera::Projected p =
          camera.project_point(positions[3 * k], positions[3 * k + 1], positions[3 * k + 2]);
      out[3 * k] = p.x;
      out[3 * k + 1] = p.y;
      out[3 * k + 2] = p.depth;
    }
  });
}

ComputeDevice& ensure_cpu_compute_device() {
  // A function-local static is initialised once, even when the first calls happen concurrently,
  // and it lives until the program exits.
  static const std::unique_ptr<ComputeDevice> device =
      std::make_unique<CpuDevice>(host::shared_workers());
  return *device;
}

}  // namespace kest::gfx
