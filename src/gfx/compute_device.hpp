// The bulk numeric kernels behind one small device interface: perspective
// projection of many points with a camera copy, and softened N-body
// accelerations. The one implementation runs on the worker pool ("CPU").
#pragma once

#include <span>
#include <string_view>

#include "gfx/draw_list.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

class ComputeDevice {
 public:
  virtual ~ComputeDevice() = default;
  virtual std::string_view name() const = 0;
  virtual bool supports_shared_memory() const = 0;
  virtual bool supports_half_floats() const = 0;
  // Acceleration of each body (3 floats each) under Plummer-softened
  // gravity. Bodies = masses.size(); nothing is written unless positions
  // and out both hold 3 floats per body.
  virtual void nbody_accelerations(std::span<const float> positions, std::span<const float> masses,
                                   std::span<float> out, float g, float softening) = 0;
  // Screen x, screen y and view depth of every point (3 floats each) into
  // out; only points present in both arrays are written. No guard against
  // points on the eye plane: callers cull them.
  virtual void project_points(std::span<const float> positions, const Camera& camera,
                              std::span<float> out) = 0;
};

class CpuDevice final : public ComputeDevice {
 public:
  explicit CpuDevice(host::WorkerPool& pool) : pool_(pool) {}
  std::string_view name() const override { return "CPU"; }
  bool supports_shared_memory() const override { return false; }
  bool supports_half_floats() const override { return false; }
  void nbody_accelerations(std::span<const float> positions, std::span<const float> masses,
                           std::span<float> out, float g, float softening) override;
  void project_points(std::span<const float> positions, const Camera& camera,
                      std::span<float> out) override;

 private:
  host::WorkerPool& pool_;
};

// The process's device, made on first use on the shared worker pool.
ComputeDevice& ensure_cpu_compute_device();

}  // namespace kest::gfx
