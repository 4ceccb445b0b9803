/*
 * Applies depth of field in four row-parallel stages. The frame is averaged 2 x 2 into three float
 * planes, each plane is box-blurred along rows and then columns, and composite blends every
 * full-resolution pixel toward a bilinear sample of the blurred planes by its blur amount. The
 * sharp half planes are released before compositing. apply_depth_of_field checks buffer sizes and
 * the radius before any plane is allocated.
 */
#include "gfx/depth_of_field.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/colour.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

int dof_box_radius(double radius, int width, int height) {
  const std::uint64_t count = saturate_to<std::uint64_t>(radius);
  // A bound before anything is derived from the count: a larger box blurs no
  // more (every tap is clamped to the frame) but costs time and overflows.
  const auto limit =
      static_cast<std::uint64_t>(std::max(std::max(width, 0) / 2, std::max(height, 0) / 2));
  const std::uint64_t bounded = std::min(count, limit);
  if (bounded == 0) return 0;
  // Halving rounds up. For example, radius 7 on a 100 x 60 frame gives limit 50, bounded 7 and a
  // result of 7 - 3 = 4; bounded 1 gives 1.
  return static_cast<int>(std::max<std::uint64_t>(bounded - bounded / 2, 1));
}

float dof_blur_amount(float depth, float focus, float range) {
  if (!std::isfinite(depth)) return 1.0f;
  range = range >= 0.001f ? range : 0.001f;
  float b = std::fabs(depth - focus) / range;
  // The negated test turns a NaN b, as from a NaN focus, into 0, which means no blur. For example,
  // depth 12, focus 10 and range 4 give b = 0.5.
  if (!(b > 0.0f)) b = 0.0f;
  return b > 1.0f ? 1.0f : b;
}

Plane dof_blur_plane(const Plane& plane, int r, host::WorkerPool& pool) {
  const int hw = plane.width, hh = plane.height;
  // The box has 2r + 1 taps, so r = 2 gives 5 taps of weight 0.2 each.
  const float weight = 1.0f / static_cast<float>(2 * r + 1);
  Plane scratch(hw, hh, 0.0f);
  // Along rows with a running sum (one add and one subtract per element).
  for_each_row(pool, hh, [&](int y) {
    const float* in = plane.row(y);
    float* out = scratch.row(y);
    auto tap = [&](int x) { return in[std::clamp(x, 0, hw - 1)]; };
    float sum = 0.0f;
    // Seeds the window for x = 0 with taps -r..r. Taps left of the frame clamp to column 0, so the
    // edge pixel is counted r + 1 times.
    for (int k = -r; k <= r; ++k) sum += tap(k);
    for (int x = 0; x < hw; ++x) {
      out[x] = weight * sum;
      // Slides the window from [x - r, x + r] to [x - r + 1, x + r + 1]. Taps past the last column
      // clamp to hw - 1.
      sum = sum + (tap(x + r + 1) - tap(x - r));
    }
  });
  // Along columns, summed directly.
  Plane blurred(hw, hh, 0.0f);
  for_each_row(pool, hh, [&](int y) {
    float* out = blurred.row(y);
    // Each output row adds 2r + 1 scratch rows, clamped at the top and bottom, into its
    // zero-initialised blurred row. Every row is independent, so a task writes only its own row.
    for (int k = -r; k <= r; ++k) {
      const float* in = scratch.row(std::clamp(y + k, 0, hh - 1));
      for (int x = 0; x < hw; ++x) out[x] += in[x];
    }
    for (int x = 0; x < hw; ++x) out[x] = weight * out[x];
  });
  return blurred;
}

namespace {

struct DofPlanes {
  Plane red, green, blue;
};

DofPlanes downsample(const FrameBuffer& frame, host::WorkerPool& pool) {
  const int w = frame.width, h = frame.height;
  const int hw = half_size(w), hh = half_size(h);
  DofPlanes p{Plane(hw, hh, 0.0f), Plane(hw, hh, 0.0f), Plane(hw, hh, 0.0f)};
  const auto stride = static_cast<std::size_t>(w);
  for_each_row(pool, hh, [&](int y) {
    const std::uint32_t* row0 =
        frame.pixels.data() + static_cast<std::size_t>(std::min(2 * y, h - 1)) * stride;
    const std::uint32_t* row1 =
        frame.pixels.data() + static_cast<std::size_t>(std::min(2 * y + 1, h - 1)) * stride;
    float* r = p.red.row(y);
    float* g = p.green.row(y);
    float* b = p.blue.row(y);
    for (int x = 0; x < hw; ++x) {
      const int c0 = std::min(2 * x, w - 1), c1 = std::min(2 * x + 1, w - 1);
      const std::uint32_t q[4] = {row0[c0], row0[c1], row1[c0], row1[c1]};
      r[x] = static_cast<float>(red_of(q[0]) + red_of(q[1]) + red_of(q[2]) + red_of(q[3])) * 0.25f;
      g[x] = static_cast<float>(green_of(q[0]) + green_of(q[1]) + green_of(q[2]) + green_of(q[3])) *
             0.25f;
      b[x] =
          static_cast<float>(blue_of(q[0]) + blue_of(q[1]) + blue_of(q[2]) + blue_of(q[3])) * 0.25f;
    }
  });
  return p;
}

// Nearest integer, halves away from zero, limited to 0..255 (NaN 0).
std::uint32_t round_channel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  auto i = static_cast<std::uint32_t>(v);
  // Rounds halves up: 12.5 gives 12 + 1 = 13, and 12.49 gives 12.
  return i + (v - static_cast<float>(i) >= 0.5f ? 1 : 0);
}

void composite(FrameBuffer& frame, const DepthBuffer& depth, const DofPlanes& blurred, float focus,
               float range, float fringe, host::WorkerPool& pool) {
  const int w = frame.width, h = frame.height;
  const int hw = blurred.red.width, hh = blurred.red.height;
  const float max_x = static_cast<float>(hw - 1);
  for_each_row(pool, h, [&](int y) {
    std::uint32_t* row = frame_row(frame, y);
    const float* drow = depth.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    // Full-resolution y maps to half-resolution 0.5y. For example, y = 5 samples between half rows
    // 2 and 3 with ay = 0.5, and the clamp keeps the last rows in range.
    const float sy = std::clamp(static_cast<float>(y) * 0.5f, 0.0f, static_cast<float>(hh - 1));
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, hh - 1);
    const float ay = sy - static_cast<float>(y0);
    const float* top[3] = {blurred.red.row(y0), blurred.green.row(y0), blurred.blue.row(y0)};
    const float* bottom[3] = {blurred.red.row(y1), blurred.green.row(y1), blurred.blue.row(y1)};
    auto bilinear = [&](int plane, float sx) {
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, hw - 1);
      const float ax = sx - static_cast<float>(x0);
      const float* t = top[plane];
      const float* u = bottom[plane];
      return (ax * t[x1] + (1.0f - ax) * t[x0]) * (1.0f - ay) +
             (ax * u[x1] + (1.0f - ax) * u[x0]) * ay;
    };
    for (int x = 0; x < w; ++x) {
      const float b = dof_blur_amount(drow[x], focus, range);
      // Pixels with a blur amount of 0.003 or less keep their exact value, mark included.
      if (b <= 0.003f) continue;
      const std::uint32_t p = row[x];
      const float sharp = 1.0f - b;
      const float fx = static_cast<float>(x);
      float out_r, out_g, out_b;
      // A fringe of zero or less, or NaN, takes the plain path, with all three channels sampled at
      // the same point.
      if (!(fringe > 0.0f)) {
        const float sx = std::clamp(fx * 0.5f, 0.0f, max_x);
        out_r = static_cast<float>(red_of(p)) * sharp + b * bilinear(0, sx);
        out_g = static_cast<float>(green_of(p)) * sharp + b * bilinear(1, sx);
        out_b = static_cast<float>(blue_of(p)) * sharp + b * bilinear(2, sx);
      } else {
        const float e = fringe * b;
        // Red samples 3e full-resolution pixels to the left and blue 3e to the right. For example,
        // fringe 0.5 and b = 1 give e = 0.5, an offset of 1.5 pixels.
        const float rs = std::clamp((fx - 3.0f * e) * 0.5f, 0.0f, max_x);
        const float gs = std::clamp(fx * 0.5f, 0.0f, max_x);
        const float bs = std::clamp((fx + 3.0f * e) * 0.5f, 0.0f, max_x);
        const float r1 = static_cast<float>(red_of(p)) * sharp + b * bilinear(0, rs);
        const float g1 = static_cast<float>(green_of(p)) * sharp + b * bilinear(1, gs);
        const float b1 = static_cast<float>(blue_of(p)) * sharp + b * bilinear(2, bs);
        const float k = 0.22f * e;
        // Each channel then mixes in k of another channel, in the cycle blue into red, red into
        // green and green into blue. For example, e = 0.5 gives k = 0.11.
        out_r = k * b1 + (1.0f - k) * r1;
        out_g = k * r1 + (1.0f - k) * g1;
        out_b = k * g1 + (1.0f - k) * b1;
      }
      // Keeps the top byte, the mark, and replaces only the three colour channels.
      row[x] = (p & 0xFF000000u) |
               pack_rgb(round_channel(out_r), round_channel(out_g), round_channel(out_b));
    }
  });
}

}  // namespace

void apply_depth_of_field(FrameBuffer& frame, const DepthBuffer& depth, double radius, float focus,
                          float range, float fringe, host::WorkerPool& pool) {
  const int w = frame.width, h = frame.height;
  if (w < 4 || h < 4) return;
  const std::size_t n = pixel_count(w, h);
  // If either buffer's size differs from width x height, the function returns without touching the
  // frame.
  if (frame.pixels.size() != n || depth.size() != n) return;
  const int r = dof_box_radius(radius, w, h);
  if (r == 0) return;
  range = range >= 0.001f ? range : 0.001f;
  fringe = clamp_or_low(fringe, 0.0f, 1.0f);
  DofPlanes sharp = downsample(frame, pool);
  DofPlanes blurred{dof_blur_plane(sharp.red, r, pool), dof_blur_plane(sharp.green, r, pool),
                    dof_blur_plane(sharp.blue, r, pool)};
  sharp = DofPlanes();
  composite(frame, depth, blurred, focus, range, fringe, pool);
}

}  // namespace kest::gfx
