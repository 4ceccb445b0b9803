/*
 * Applies a light anti-aliasing pass. apply_fxaa first copies the frame into source in parallel,
 * then fxaa_rows filters row ranges in parallel. Each range reads only the copy, so neighbouring
 * ranges never see each other's output. For each pixel, the luma contrast against its four
 * neighbours picks a blend weight from a table built once at start-up.
 */
#include "gfx/fxaa.hpp"

#include <algorithm>
#include <array>

#include "gfx/colour.hpp"
#include "gfx/planes.hpp"

namespace kest::gfx {

namespace {

constexpr std::uint32_t kMinContrast = 24;
constexpr std::uint32_t kFullContrast = 114;

std::array<std::uint32_t, kFullContrast + 1> make_weights() {
  std::array<std::uint32_t, kFullContrast + 1> table{};
  for (std::uint32_t c = kMinContrast; c <= kFullContrast; ++c) {
    // The weight rises linearly over the 90 contrast steps: at 24 it is 0.25 × 256 = 64, and at
    // 114 it is 0.45 × 256 = 115.2, truncated to 115. Entries below 24 stay 0.
    const float a = std::min(1.0f, static_cast<float>(c - kMinContrast) / 90.0f) * 0.2f + 0.25f;
    table[c] = static_cast<std::uint32_t>(std::min(a, 0.45f) * 256.0f);
  }
  return table;
}

const std::array<std::uint32_t, kFullContrast + 1> kWeights = make_weights();

std::uint32_t luma(std::uint32_t p) {
  // The luma weights sum to 256, so white gives (255 × 256) >> 8 = 255, and the value fits the
  // byte buffers.
  return (red_of(p) * 77 + green_of(p) * 150 + blue_of(p) * 29) >> 8;
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::uint32_t fxaa_weight(std::uint32_t contrast) {
  // All contrasts above 114 share the last table entry.
  return kWeights[std::min(contrast, kFullContrast)];
}

void fxaa_rows(FrameBuffer& frame, const std::vector<std::uint32_t>& source, int first, int end) {
  const int w = frame.width, h = frame.height;
  const auto stride = static_cast<std::size_t>(w);
  // Clamping to 1 and h − 1 keeps the edge rows fixed and gives every filtered row both an upper
  // and a lower neighbour.
  first = std::max(first, 1);
  end = std::min(end, h - 1);
  if (first >= end || w < 3) return;
  // The lumas of the three source rows around y, rolled down row by row.
  std::vector<std::uint8_t> lumas(3 * stride);
  std::uint8_t* up_l = lumas.data();
  std::uint8_t* mid_l = up_l + stride;
  std::uint8_t* down_l = mid_l + stride;
  auto fill = [&](std::uint8_t* out, int y) {
    const std::uint32_t* in = source.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(luma(in[x]));
  };
  fill(up_l, first - 1);
  fill(mid_l, first);
  for (int y = first; y < end; ++y) {
    fill(down_l, y + 1);
    const std::uint32_t* mid = source.data() + static_cast<std::size_t>(y) * stride;
    const std::uint32_t* up = mid - stride;
    const std::uint32_t* down = mid + stride;
    std::uint32_t* out = frame_row(frame, y);
    for (int x = 1; x < w - 1; ++x) {
      const std::uint32_t lc = mid_l[x];
      const std::uint32_t contrast =
          std::max(std::max(distance(lc, up_l[x]), distance(lc, down_l[x])),
                   std::max(distance(lc, mid_l[x - 1]), distance(lc, mid_l[x + 1])));
      // Pixels below the minimum contrast keep the value already in the frame, which equals the
      // source copy.
      if (contrast < kMinContrast) continue;
      const std::uint32_t c = mid[x], n = up[x], s = down[x], west = mid[x - 1], e = mid[x + 1];
      const std::uint32_t o = fxaa_weight(contrast);
      auto blend = [o](std::uint32_t centre, std::uint32_t mean) {
        // Weight 64 keeps three quarters of the centre: a centre of 200 with a mean of 100 gives
        // (200 × 192 + 64 × 100) >> 8 = 175.
        return (centre * (256 - o) + o * mean) >> 8;
      };
      const std::uint32_t mr = (red_of(n) + red_of(s) + red_of(west) + red_of(e)) >> 2;
      const std::uint32_t mg = (green_of(n) + green_of(s) + green_of(west) + green_of(e)) >> 2;
      const std::uint32_t mb = (blue_of(n) + blue_of(s) + blue_of(west) + blue_of(e)) >> 2;
      out[x] = pack_rgb(blend(red_of(c), mr), blend(green_of(c), mg), blend(blue_of(c), mb));
    }
    // Rotating the three buffers reuses the oldest row's storage for the next fill, so each source
    // row's luma is computed once per range.
    std::uint8_t* spare = up_l;
    up_l = mid_l;
    mid_l = down_l;
    down_l = spare;
  }
}

void apply_fxaa(FrameBuffer& frame, host::WorkerPool& pool) {
  if (!frame_ready(frame) || frame.width < 3 || frame.height < 3) return;
  const std::size_t n = pixel_count(frame.width, frame.height);
  std::vector<std::uint32_t> source(n);
  const auto stride = static_cast<std::size_t>(frame.width);
  for_row_ranges(pool, frame.height, [&](int first, int end) {
    std::copy_n(frame.pixels.data() + static_cast<std::size_t>(first) * stride,
                static_cast<std::size_t>(end - first) * stride,
                source.data() + static_cast<std::size_t>(first) * stride);
  });
  for_row_ranges(pool, frame.height,
                 [&](int first, int end) { fxaa_rows(frame, source, first, end); });
}

}  // namespace kest::gfx
