/*
 * Extracts the bright part of the frame into three quarter-resolution float planes, blurs each
 * plane and adds the result back to the frame. apply_bloom runs the steps in a fixed order.
 * bloom_extract samples four pixels per cell and weights them by how far their luma exceeds the
 * threshold. bloom_blur_plane smooths each plane in place through a scratch plane, and
 * bloom_composite upsamples bilinearly and adds the glow with saturation. Every step splits its
 * work by rows through for_each_row, and each row writes only its own output row.
 */
#include "gfx/bloom.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/colour.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

BloomPlanes bloom_extract(const FrameBuffer& frame, float threshold, host::WorkerPool& pool) {
  const int w = frame.width, h = frame.height;
  const int qw = quarter_size(w), qh = quarter_size(h);
  BloomPlanes planes{Plane(qw, qh, 0.0f), Plane(qw, qh, 0.0f), Plane(qw, qh, 0.0f)};
  // The planes are sized and zeroed before this check, so a frame that is not ready still yields
  // correctly sized planes, all zero.
  if (!frame_ready(frame)) return planes;
  // Capping t at 0.99 keeps 1 - t at least 0.01, so k is at most 100 and finite.
  const float t = clamp_or_low(threshold, 0.0f, 0.99f);
  const float k = 1.0f / (1.0f - t);
  for_each_row(pool, qh, [&](int cy) {
    // The taps sit at offsets 1 and 3 inside each 4 x 4 block. Near the last row or column they
    // are clamped, so a partial edge block samples the edge twice: h = 10, cy = 2 gives rows 9 and
    // 9.
    const int y1 = std::min(4 * cy + 1, h - 1), y3 = std::min(4 * cy + 3, h - 1);
    float* out_r = planes.red.row(cy);
    float* out_g = planes.green.row(cy);
    float* out_b = planes.blue.row(cy);
    for (int cx = 0; cx < qw; ++cx) {
      const int x1 = std::min(4 * cx + 1, w - 1), x3 = std::min(4 * cx + 3, w - 1);
      const std::uint32_t p[4] = {frame.at(x1, y1), frame.at(x3, y1), frame.at(x1, y3),
                                  frame.at(x3, y3)};
      const float r =
          static_cast<float>(red_of(p[0]) + red_of(p[1]) + red_of(p[2]) + red_of(p[3])) * 0.25f;
      const float g =
          static_cast<float>(green_of(p[0]) + green_of(p[1]) + green_of(p[2]) + green_of(p[3])) *
          0.25f;
      const float b =
          static_cast<float>(blue_of(p[0]) + blue_of(p[1]) + blue_of(p[2]) + blue_of(p[3])) * 0.25f;
      // This is luma in 0..1 with the Rec. 601 weights. Example: t = 0.5 and luma 0.75 give 0.25 x
      // 2 = 0.5, squared to 0.25, so the cell keeps a quarter of its averaged channels. A luma at
      // or below t gives 0.
      const float luma = (r * 0.299f + g * 0.587f + b * 0.114f) / 255.0f;
      float weight = std::clamp((luma - t) * k, 0.0f, 1.0f);
      weight *= weight;
      out_r[cx] = r * weight;
      out_g[cx] = g * weight;
      out_b[cx] = b * weight;
    }
  });
  return planes;
}

namespace {

// One 5-tap box along rows: dst row y from src row y.
void box5_rows(const Plane& src, Plane& dst, host::WorkerPool& pool) {
  const int qw = src.width;
  for_each_row(pool, src.height, [&](int y) {
    const float* s = src.row(y);
    float* d = dst.row(y);
    for (int x = 0; x < qw; ++x) {
      float sum = 0.0f;
      // Edge taps are clamped, so border samples repeat. The 0.2 makes this a mean of five, which
      // leaves a constant plane unchanged.
      for (int k = -2; k <= 2; ++k) sum += s[std::clamp(x + k, 0, qw - 1)];
      d[x] = sum * 0.2f;
    }
  });
}

// One 5-tap box along columns: dst row y from src rows y - 2 .. y + 2.
void box5_columns(const Plane& src, Plane& dst, host::WorkerPool& pool) {
  const int qw = src.width, qh = src.height;
  for_each_row(pool, qh, [&](int y) {
    const float* rows[5];
    // The five source rows are gathered once per output row; rows past either edge repeat the edge
    // row.
    for (int k = -2; k <= 2; ++k) rows[k + 2] = src.row(std::clamp(y + k, 0, qh - 1));
    float* d = dst.row(y);
    for (int x = 0; x < qw; ++x) {
      float sum = 0.0f;
      for (const float* r : rows) sum += r[x];
      d[x] = sum * 0.2f;
    }
  });
}

}  // namespace

void bloom_blur_plane(Plane& plane, host::WorkerPool& pool) {
  if (plane.width <= 0 || plane.height <= 0) return;
  // Each step reads one plane and writes the other, because a box run in place would read values
  // it had already overwritten. After the column step the result is back in `plane`.
  Plane scratch(plane.width, plane.height, 0.0f);
  // Two rounds of a 5-tap box amount to a 9-tap triangle kernel along each axis.
  for (int pass = 0; pass < 2; ++pass) {
    box5_rows(plane, scratch, pool);
    box5_columns(scratch, plane, pool);
  }
}

namespace {

// The glow added to a channel: the value truncated, 0 for NaN and values
// below 1; 255 stands for anything larger, since the sum saturates there.
std::uint32_t glow_amount(float v) {
  // The test is written as !(v >= 1) so that NaN also returns 0.
  if (!(v >= 1.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}

}  // namespace

void bloom_composite(FrameBuffer& frame, const BloomPlanes& planes, float strength,
                     host::WorkerPool& pool) {
  const int qw = planes.red.width, qh = planes.red.height;
  if (!frame_ready(frame) || qw <= 0 || qh <= 0) return;
  const Plane* plane[3] = {&planes.red, &planes.green, &planes.blue};
  for_each_row(pool, frame.height, [&](int y) {
    std::uint32_t* row = frame_row(frame, y);
    // Frame row y maps to plane row y / 4, and y1 is clamped so the bottom rows interpolate
    // against their own cell. Example: y = 9 gives fy = 2.25, y0 = 2 and ay = 0.25.
    const float fy = static_cast<float>(y) * 0.25f;
    const int y0 = std::min(static_cast<int>(fy), qh - 1), y1 = std::min(y0 + 1, qh - 1);
    const float ay = fy - static_cast<float>(y0);
    const float* top[3];
    const float* bottom[3];
    for (int c = 0; c < 3; ++c) {
      top[c] = plane[c]->row(y0);
      bottom[c] = plane[c]->row(y1);
    }
    // The four pixels 4k .. 4k + 3 share the cells k and k + 1.
    for (int x0 = 0; x0 < qw; ++x0) {
      const int x1 = std::min(x0 + 1, qw - 1);
      // Since qw is ceil(width / 4), the last group of four can be cut short by the frame width.
      const int first = 4 * x0, end = std::min(first + 4, frame.width);
      float corner_max = 0.0f;
      for (int c = 0; c < 3; ++c) {
        corner_max = std::max({corner_max, top[c][x0], top[c][x1], bottom[c][x0], bottom[c][x1]});
      }
      // A bilinear mix never exceeds its largest corner (but for rounding):
      // no glow of 1 or more is possible here.
      if (corner_max * strength < 0.999f) continue;
      for (int x = first; x < end; ++x) {
        // ax is 0, 0.25, 0.5 or 0.75 across the group; for example, x = 6 gives x0 = 1 and ax =
        // 0.5.
        const float ax = static_cast<float>(x) * 0.25f - static_cast<float>(x0);
        std::uint32_t g[3];
        for (int c = 0; c < 3; ++c) {
          const float v = ((ax * bottom[c][x1] + (1.0f - ax) * bottom[c][x0]) * ay +
                           (ax * top[c][x1] + (1.0f - ax) * top[c][x0]) * (1.0f - ay)) *
                          strength;
          g[c] = glow_amount(v);
        }
        // Skipping here is what lets a pixel without glow keep its mark, because pack_rgb below
        // writes no bit 24.
        if ((g[0] | g[1] | g[2]) == 0) continue;
        const std::uint32_t p = row[x];
        row[x] = pack_rgb(std::min(red_of(p) + g[0], 255u), std::min(green_of(p) + g[1], 255u),
                          std::min(blue_of(p) + g[2], 255u));
      }
    }
  });
}

void apply_bloom(FrameBuffer& frame, float strength, float threshold, host::WorkerPool& pool) {
  // A NaN strength fails the > 0 test and skips the pass. The steps that follow must run in this
  // order: extract, blur each plane, then composite.
  if (!(strength > 0.0f) || !frame_ready(frame) || frame.width < 8 || frame.height < 8) return;
  BloomPlanes planes = bloom_extract(frame, threshold, pool);
  bloom_blur_plane(planes.red, pool);
  bloom_blur_plane(planes.green, pool);
  bloom_blur_plane(planes.blue, pool);
  bloom_composite(frame, planes, strength, pool);
}

}  // namespace kest::gfx
