/*
 * Darkens a frame where nearby depth samples sit in front of a pixel. apply_ambient_occlusion
 * checks its inputs, builds a half-size occlusion map from eight taps around sampled depths and
 * blurs it with a 3×3 mean. It then scales each unmarked pixel by a bilinear read of the blurred
 * map. Each pass spreads its rows over the worker pool.
 */
#include "gfx/ambient_occlusion.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/colour.hpp"

namespace kest::gfx {

namespace {

struct Tap {
  float dx, dy;
};
// y points down.
constexpr Tap kTaps[8] = {{1.0f, 0.0f},  {0.707f, 0.707f},   {0.0f, 1.0f},  {-0.707f, 0.707f},
                          {-1.0f, 0.0f}, {-0.707f, -0.707f}, {0.0f, -1.0f}, {0.707f, -0.707f}};

// The frame index that a tap position truncates to, as the saturating
// conversion gives it (NaN 0), or false when it falls outside 0..limit - 1.
bool tap_index(float f, int limit, int& out) {
  if (f > -1.0f && f < static_cast<float>(limit)) {
    // Truncation toward zero puts -0.5 at index 0, so a tap less than one pixel before an edge
    // still reads the edge.
    out = static_cast<int>(f);
    return true;
  }
  if (std::isnan(f)) {
    out = 0;
    return true;
  }
  return false;
}

}  // namespace

Plane ao_occlusion_map(const DepthBuffer& depth, int width, int height, float radius, float range,
                       float strength, host::WorkerPool& pool) {
  Plane map(half_size(width), half_size(height), 1.0f);
  const auto w = static_cast<std::size_t>(width);
  float off_x[8], off_y[8];
  for (int i = 0; i < 8; ++i) {
    off_x[i] = kTaps[i].dx * radius;
    off_y[i] = kTaps[i].dy * radius;
  }
  for_each_row(pool, map.height, [&](int y) {
    float* out = map.row(y);
    // Each map cell reads the depth at twice its coordinates, clamped to the last row and column.
    const int cy = std::min(2 * y, height - 1);
    const float* centre_row = depth.data() + static_cast<std::size_t>(cy) * w;
    for (int x = 0; x < map.width; ++x) {
      const int cx = std::min(2 * x, width - 1);
      const float c = centre_row[cx];
      // A non-finite centre depth leaves the cell at 1, which means no darkening.
      if (!std::isfinite(c)) continue;
      // The required gap grows with depth: with c = 100, a tap must be more than 0.55 nearer.
      const float threshold = c * 0.002f + 0.35f;
      float sum = 0.0f;
      for (int i = 0; i < 8; ++i) {
        int sx, sy;
        if (!tap_index(off_x[i] + static_cast<float>(cx), width, sx) ||
            !tap_index(off_y[i] + static_cast<float>(cy), height, sy)) {
          continue;
        }
        const float j = depth[static_cast<std::size_t>(sy) * w + static_cast<std::size_t>(sx)];
        if (!std::isfinite(j)) continue;
        const float d = c - j;
        // A tap counts when it is nearer than the centre by more than the threshold but by less
        // than range, and it is weighted by 1 - d / range; with range 2 and d 0.5 it adds 0.75.
        if (d > threshold && range > d) sum += 1.0f - d / range;
      }
      // 0.125 × 1.6 = 0.2, so with strength 1 a sum of 0.75 gives 0.85, and any sum of 5 or more
      // gives 0.
      out[x] = std::clamp(1.0f + sum * -0.125f * strength * 1.6f, 0.0f, 1.0f);
    }
  });
  return map;
}

Plane ao_smooth_map(const Plane& occlusion, host::WorkerPool& pool) {
  Plane out(occlusion.width, occlusion.height, 1.0f);
  const int hw = occlusion.width, hh = occlusion.height;
  for_each_row(pool, hh, [&](int y) {
    const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, hh - 1);
    float* row = out.row(y);
    for (int x = 0; x < hw; ++x) {
      const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, hw - 1);
      float sum = 0.0f;
      for (int yy = y0; yy <= y1; ++yy) {
        for (int xx = x0; xx <= x1; ++xx) sum += occlusion.at(xx, yy);
      }
      // Divides by the number of cells actually in range, so a corner averages four cells.
      row[x] = sum / static_cast<float>((y1 - y0 + 1) * (x1 - x0 + 1));
    }
  });
  return out;
}

void ao_apply(FrameBuffer& frame, const Plane& s, host::WorkerPool& pool) {
  if (!frame_ready(frame) || s.width <= 0 || s.height <= 0) return;
  const int hw = s.width, hh = s.height;
  for_each_row(pool, frame.height, [&](int y) {
    std::uint32_t* row = frame_row(frame, y);
    const int y0 = std::min(y / 2, hh - 1), y1 = std::min(y0 + 1, hh - 1);
    // Frame row y reads map rows y / 2 and the next one: y = 5 gives y0 = 2 with weight 0.5, while
    // an even y reads y0 alone.
    const float fy = static_cast<float>(y) * 0.5f - static_cast<float>(y0);
    const float* s0 = s.row(y0);
    const float* s1 = s.row(y1);
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t p = row[x];
      // Pixels with kMarkBit set are left unchanged.
      if (p & kMarkBit) continue;
      const int x0 = std::min(x / 2, hw - 1), x1 = std::min(x0 + 1, hw - 1);
      const float fx = static_cast<float>(x) * 0.5f - static_cast<float>(x0);
      const float l = (fx * s1[x1] + (1.0f - fx) * s1[x0]) * fy +
                      (fx * s0[x1] + (1.0f - fx) * s0[x0]) * (1.0f - fy);
      // Pixels with almost no occlusion are skipped rather than rescaled.
      if (l >= 0.995f) continue;
      auto scale = [l](std::uint32_t c) {
        return static_cast<std::uint32_t>(static_cast<float>(c) * l);
      };
      row[x] = pack_rgb(scale(red_of(p)), scale(green_of(p)), scale(blue_of(p)));
    }
  });
}

void apply_ambient_occlusion(FrameBuffer& frame, const DepthBuffer& depth, float strength,
                             float radius, float range, host::WorkerPool& pool) {
  // !(strength > 0) also rejects NaN.
  if (!(strength > 0.0f) || !frame_ready(frame) || frame.width < 4 || frame.height < 4) return;
  if (depth.size() < pixel_count(frame.width, frame.height)) return;
  strength = std::min(strength, 1.0f);  // as `set_ssao` stores it; keeps the map finite
  // Written as comparisons, so a NaN radius or range also falls back to the minimum.
  radius = radius >= 1.0f ? radius : 1.0f;
  range = range >= 0.001f ? range : 0.001f;
  Plane occlusion =
      ao_occlusion_map(depth, frame.width, frame.height, radius, range, strength, pool);
  Plane smoothed = ao_smooth_map(occlusion, pool);
  // Replaces the raw map, which is no longer read, with an empty plane before the apply pass.
  occlusion = Plane();
  ao_apply(frame, smoothed, pool);
}

}  // namespace kest::gfx
