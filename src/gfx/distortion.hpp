// Screen distortion: rebuilds the frame so that each pixel is fetched from
// the previous frame shifted by sine-wave offsets of its row plus those of
// its column, optionally in square blocks. Offsets of any size wrap around
// the frame (a true modulo), so every fetch stays inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// The four offset tables of one distortion, in pixels: for row y the
// horizontal and vertical shift (row_dx, row_dy), for column x likewise
// (col_dx, col_dy). Each entry is truncated toward zero and saturated to a
// 32-bit integer (NaN 0).
struct DistortOffsets {
  std::vector<std::int32_t> row_dx, row_dy, col_dx, col_dy;
};
DistortOffsets distort_offsets(int width, int height, float amplitude, float time);

// Output rows [first, end) of a block-size-1 distortion: pixel (x, y) takes
// the source word at ((x + row_dx[y] + col_dx[x]) mod width,
// (y + row_dy[y] + col_dy[x]) mod height).
void distort_rows(const std::vector<std::uint32_t>& source, std::uint32_t* out, int width,
                  int height, const DistortOffsets& offsets, int first, int end);

// `screen_distort`: does nothing when the amplitude is not above 0 or the
// frame is smaller than 2 x 2 (or shorter than its size). Otherwise the scratch
// (resized to the frame when needed) and the frame's pixels are exchanged, the
// old frame becomes the source and the new frame is written from it; the
// scratch keeps the source for the next call. The block size is the script's
// number, truncated, saturating, at least 1; with 2 or more every block takes
// the source pixel of its top-left corner. Returns the nanoseconds spent (for
// the distort phase), also when nothing was done.
std::int64_t apply_screen_distort(FrameBuffer& frame, std::vector<std::uint32_t>& scratch,
                                  double block, float amplitude, float time,
                                  host::WorkerPool& pool);

}  // namespace kest::gfx
