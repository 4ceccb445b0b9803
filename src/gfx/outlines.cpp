#include "gfx/outlines.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/planes.hpp"

namespace kest::gfx {

std::vector<std::uint8_t> find_depth_edges(const DepthBuffer& depth, int width, int height,
                                           int border, float threshold, host::WorkerPool& pool) {
  std::vector<std::uint8_t> edges(pixel_count(width, height), 0);
  if (border < 1 || border >= height - border || border >= width - border) return edges;
  const auto w = static_cast<std::size_t>(width);
  for_each_row(pool, height, [&](int y) {
    if (y < border || y >= height - border) return;
    const float* up = depth.data() + static_cast<std::size_t>(y - 1) * w;
    const float* mid = up + w;
    const float* down = mid + w;
    std::uint8_t* out = edges.data() + static_cast<std::size_t>(y) * w;
    for (int x = border; x < width - border; ++x) {
      const float d = mid[x];
      if (!std::isfinite(d)) continue;
      // The largest difference to a neighbour; NaN differences count as none.
      float e = 0.0f;
      const float a0 = std::fabs(d - up[x]), a1 = std::fabs(d - down[x]);
      const float a2 = std::fabs(d - mid[x - 1]), a3 = std::fabs(d - mid[x + 1]);
      e = a0 > e ? a0 : e;
      e = a1 > e ? a1 : e;
      e = a2 > e ? a2 : e;
      e = a3 > e ? a3 : e;
      out[x] = e < threshold ? 0 : 1;
    }
  });
  return edges;
}

void paint_depth_outlines(FrameBuffer& frame, const DepthBuffer& depth, float width, Rgb colour,
                          float threshold, host::WorkerPool& pool) {
  if (!(width > 0.0f) || !frame_ready(frame)) return;
  const int w = frame.width, h = frame.height;
  if (depth.size() < pixel_count(w, h)) return;
  const float r = std::clamp(width, 0.5f, 6.0f);
  const int big_r = static_cast<int>(std::ceil(r));
  const float r2 = r * r;
  const float rmax = std::max(r, 1.0f);
  if (big_r >= h - big_r || big_r >= w - big_r) return;
  const std::vector<std::uint8_t> edges = find_depth_edges(depth, w, h, big_r, threshold, pool);
  const auto stride = static_cast<std::size_t>(w);
  // The edge columns of every row, in order.
  std::vector<std::vector<int>> edge_columns(static_cast<std::size_t>(h));
  for_each_row(pool, h, [&](int y) {
    const std::uint8_t* e = edges.data() + static_cast<std::size_t>(y) * stride;
    auto& list = edge_columns[static_cast<std::size_t>(y)];
    for (int x = 0; x < w; ++x) {
      if (e[x]) list.push_back(x);
    }
  });
  // The disc once, by row offset: column offsets with their coverage.
  struct Tap {
    int dx;
    float a;
  };
  std::vector<std::vector<Tap>> disc_rows(static_cast<std::size_t>(2 * big_r + 1));
  for (int dy = -big_r; dy <= big_r; ++dy) {
    for (int dx = -big_r; dx <= big_r; ++dx) {
      const auto q = static_cast<float>(dx * dx + dy * dy);
      if (q > r2) continue;
      // A tap of coverage 0 (on the rim at whole-number widths) neither paints
      // nor marks: marking it would keep the pixel from a later disc that
      // covers it, and break the outline.
      const float a = std::min(1.0f, std::sqrt(r2 - q) / rmax);
      if (!(a > 0.0f)) continue;
      disc_rows[static_cast<std::size_t>(dy + big_r)].push_back({dx, a});
    }
  }
  const std::uint32_t oc_r = red_of(colour), oc_g = green_of(colour), oc_b = blue_of(colour);
  const std::uint32_t full = (colour & 0x00FFFFFFu) | kMarkBit;
  // A pixel is painted by the first disc in scan order that reaches it while
  // it is unmarked, and then carries the mark, so later discs pass it by.
  // Its result depends only on the discs that cover it, taken in scan order
  // of their centres, so each row is painted on its own: the centres of rows
  // y - R .. y + R in scan order, each writing its disc's part in row y.
  for_each_row(pool, h, [&](int y) {
    std::uint32_t* row = frame_row(frame, y);
    const int first = std::max(big_r, y - big_r), last = std::min(h - big_r - 1, y + big_r);
    for (int cy = first; cy <= last; ++cy) {
      const std::vector<Tap>& part = disc_rows[static_cast<std::size_t>(y - cy + big_r)];
      for (int cx : edge_columns[static_cast<std::size_t>(cy)]) {
        for (const Tap& t : part) {
          std::uint32_t& p = row[cx + t.dx];
          if (p & kMarkBit) continue;
          if (t.a >= 0.999f) {
            p = full;
            continue;
          }
          const float a = t.a;
          auto mix = [a](std::uint32_t old, std::uint32_t c) {
            return static_cast<std::uint32_t>(static_cast<float>(old) * (1.0f - a) +
                                              static_cast<float>(c) * a);
          };
          p = pack_rgb(mix(red_of(p), oc_r), mix(green_of(p), oc_g), mix(blue_of(p), oc_b)) |
              kMarkBit;
        }
      }
    }
  });
}

}  // namespace kest::gfx
