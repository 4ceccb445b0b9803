/*
 * Warps a frame by reading each pixel from a shifted spot of the previous frame. distort_offsets
 * turns amplitude and time into per-row and per-column sine shifts. wrap_offsets folds each shift,
 * together with the pixel's own coordinate, into 0..side-1 once, so source_index needs only one
 * add and one conditional subtraction per axis. apply_screen_distort swaps the frame with the
 * scratch buffer so the old pixels become the source, while worker tasks write disjoint rows, or
 * bands of blocks, of the new frame.
 */
#include "gfx/distortion.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "gfx/numeric.hpp"
#include "gfx/planes.hpp"

namespace kest::gfx {

namespace {

// a mod n into 0..n-1 for any a (n > 0).
std::int64_t wrap(std::int64_t a, std::int64_t n) {
  // C++ % keeps the sign of a, so a negative remainder is lifted: wrap(-3, 10) gives -3 + 10 = 7.
  const std::int64_t m = a % n;
  return m < 0 ? m + n : m;
}

// Per-row and per-column parts of the source position, already reduced
// modulo the frame: src x = (x_of_column[x] + x_of_row[y]) mod width and
// src y = (y_of_row[y] + y_of_column[x]) mod height, each sum below twice the
// side, so one subtraction wraps it. This equals wrapping the full 64-bit sum.
struct WrappedOffsets {
  std::vector<std::int32_t> x_of_row, y_of_row, x_of_column, y_of_column;
};

// Width and height must be positive, as wrap divides by them. Each pixel's own x goes into the
// column table and its own y into the row table, summed in 64 bits before wrapping.
WrappedOffsets wrap_offsets(const DistortOffsets& o, int width, int height) {
  WrappedOffsets w;
  w.x_of_row.resize(o.row_dx.size());
  w.y_of_row.resize(o.row_dy.size());
  w.x_of_column.resize(o.col_dx.size());
  w.y_of_column.resize(o.col_dy.size());
  for (std::size_t y = 0; y < o.row_dx.size(); ++y) {
    w.x_of_row[y] = static_cast<std::int32_t>(wrap(o.row_dx[y], width));
    w.y_of_row[y] =
        static_cast<std::int32_t>(wrap(static_cast<std::int64_t>(y) + o.row_dy[y], height));
  }
  for (std::size_t x = 0; x < o.col_dx.size(); ++x) {
    w.x_of_column[x] =
        static_cast<std::int32_t>(wrap(static_cast<std::int64_t>(x) + o.col_dx[x], width));
    w.y_of_column[x] = static_cast<std::int32_t>(wrap(o.col_dy[x], height));
  }
  return w;
}

// Both parts lie in 0..side-1, so one subtraction wraps the sum: width 10, column part 7 and row
// part 5 give 12, then 2.
std::size_t source_index(const WrappedOffsets& w, int width, int height, int x, int y) {
  std::int32_t sx =
      w.x_of_column[static_cast<std::size_t>(x)] + w.x_of_row[static_cast<std::size_t>(y)];
  if (sx >= width) sx -= width;
  std::int32_t sy =
      w.y_of_row[static_cast<std::size_t>(y)] + w.y_of_column[static_cast<std::size_t>(x)];
  if (sy >= height) sy -= height;
  return static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(sx);
}

// Writes only rows first..end-1 of out, so calls on disjoint ranges can run in parallel against
// the shared source.
void wrapped_rows(const std::vector<std::uint32_t>& source, std::uint32_t* out, int width,
                  int height, const WrappedOffsets& w, int first, int end) {
  for (int y = first; y < end; ++y) {
    std::uint32_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) row[x] = source[source_index(w, width, height, x, y)];
  }
}

}  // namespace

DistortOffsets distort_offsets(int width, int height, float a, float t) {
  DistortOffsets o;
  // Negative sizes count as 0 and give empty tables.
  const auto h = static_cast<std::size_t>(std::max(height, 0));
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  o.row_dx.resize(h);
  o.row_dy.resize(h);
  o.col_dx.resize(w);
  o.col_dy.resize(w);
  for (std::size_t y = 0; y < h; ++y) {
    const auto fy = static_cast<float>(y);
    // The horizontal shift of a row sums two sines and can reach 1.6 x amplitude in size; its
    // vertical shift is at most 0.4 x amplitude.
    o.row_dx[y] =
        to_i32(std::sin(0.018f * fy + 0.8f * t) * a + std::sin(0.005f * fy - 0.5f * t) * a * 0.6f);
    o.row_dy[y] = to_i32(std::sin(0.04f * fy + 1.1f * t) * a * 0.4f);
  }
  for (std::size_t x = 0; x < w; ++x) {
    const auto fx = static_cast<float>(x);
    o.col_dx[x] = to_i32(std::sin(0.05f * fx + 0.9f * t) * a * 0.4f);
    o.col_dy[x] =
        to_i32(std::sin(0.02f * fx + 0.7f * t) * a + std::sin(0.006f * fx + 0.45f * t) * a * 0.6f);
  }
  return o;
}

void distort_rows(const std::vector<std::uint32_t>& source, std::uint32_t* out, int width,
                  int height, const DistortOffsets& offsets, int first, int end) {
  wrapped_rows(source, out, width, height, wrap_offsets(offsets, width, height), first, end);
}

std::int64_t apply_screen_distort(FrameBuffer& frame, std::vector<std::uint32_t>& scratch,
                                  double block, float amplitude, float time,
                                  host::WorkerPool& pool) {
  // Timing starts before the early checks so that the do-nothing return still reports the time
  // spent.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
  };
  const int w = frame.width, h = frame.height;
  // The negated test also rejects a NaN amplitude.
  if (!(amplitude > 0.0f) || w < 2 || h < 2 || !frame_ready(frame)) return elapsed();
  const std::size_t n = pixel_count(w, h);
  // The scratch is reallocated only when its size changes, so frames of one size reuse the buffer.
  if (scratch.size() != n) scratch.assign(n, 0);
  // The frame's words beyond its size (none for a frame sized by resize) are dropped.
  frame.pixels.resize(n);
  // After the exchange, scratch holds the old frame and is only read. frame.pixels holds the old
  // scratch contents, which the passes below overwrite.
  std::swap(scratch, frame.pixels);
  const std::vector<std::uint32_t>& source = scratch;
  std::uint32_t* out = frame.pixels.data();
  const WrappedOffsets offsets = wrap_offsets(distort_offsets(w, h, amplitude, time), w, h);
  // A block as large as the frame already makes one block.
  const std::uint64_t size = std::clamp<std::uint64_t>(saturate_to<std::uint64_t>(block), 1,
                                                       static_cast<std::uint64_t>(std::max(w, h)));
  if (size == 1) {
    for_row_ranges(
        pool, h, [&](int first, int end) { wrapped_rows(source, out, w, h, offsets, first, end); });
    return elapsed();
  }
  const int bs = static_cast<int>(size);
  // Bands of block rows, rounded up: a height of 1080 with block 7 gives 155 bands, the last one 2
  // rows tall.
  const int block_rows = (h + bs - 1) / bs;
  for_each_row(pool, block_rows, [&](int band) {
    const int by = band * bs, y_end = std::min(by + bs, h);
    for (int bx = 0; bx < w; bx += bs) {
      // Each block takes the source pixel mapped from its top-left corner, which lies inside the
      // frame.
      const std::uint32_t word = source[source_index(offsets, w, h, bx, by)];
      // The last block of a row is clipped to the frame width.
      const int x_end = std::min(bx + bs, w);
      for (int y = by; y < y_end; ++y) {
        std::fill(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(bx),
                  out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x_end),
                  word);
      }
    }
  });
  return elapsed();
}

}  // namespace kest::gfx
