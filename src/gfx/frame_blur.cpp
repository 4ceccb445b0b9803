/*
 * Blends each frame with a decaying copy of the previous blurred frame, working in 32768-pixel
 * chunks on the worker pool. The result is written both into the frame and back into the history.
 */
#include "gfx/frame_blur.hpp"

#include <algorithm>

#include "gfx/colour.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {

void apply_frame_blur(FrameBuffer& frame, std::vector<std::uint32_t>& history, float strength,
                      host::WorkerPool& pool) {
  if (!(strength > 0.0f)) return;
  // Strength 0.5 gives k = 128, so a remembered 200 fades to 100. The 0.995 cap keeps k at 254 or
  // below, so any nonzero remembered channel shrinks each frame and trails fade.
  const std::uint32_t k = to_u32(std::min(strength, 0.995f) * 256.0f);
  if (history.size() != frame.pixels.size()) history = frame.pixels;
  const std::size_t n = frame.pixels.size();
  if (n == 0) return;
  constexpr std::size_t kChunk = 1 << 15;
  std::uint32_t* cur = frame.pixels.data();
  std::uint32_t* prev = history.data();
  pool.run_row_ranges(n, kChunk, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      const std::uint32_t c = cur[i], p = prev[i];
      auto channel = [k](std::uint32_t now, std::uint32_t before) {
        return std::max(now, (before * k) >> 8);
      };
      const std::uint32_t out =
          pack_rgb(channel(red_of(c), red_of(p)), channel(green_of(c), green_of(p)),
                   channel(blue_of(c), blue_of(p)));
      cur[i] = out;
      prev[i] = out;
    }
  });
}

}  // namespace kest::gfx
