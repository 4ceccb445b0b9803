// What the post passes share: float planes at reduced resolution, the frame
// checks every pass starts with, and the row loop on the worker pool.
//
// Every pass is row-local: a task computes its rows from inputs that no task
// of the same loop writes, so the result never depends on how the rows are
// cut into tasks or how many workers run them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/canvas.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// width x height floats, row-major.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  Plane() = default;
  Plane(int w, int h, float fill)
      : width(w),
        height(h),
        values(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  float at(int x, int y) const { return values[index(x, y)]; }
  float& at(int x, int y) { return values[index(x, y)]; }
  float* row(int y) { return values.data() + index(0, y); }
  const float* row(int y) const { return values.data() + index(0, y); }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
};

// The half size of a frame side (an odd side gives the larger half) and the
// quarter size (rounded up).
inline int half_size(int n) { return n - n / 2; }
inline int quarter_size(int n) { return n / 4 + (n % 4 != 0 ? 1 : 0); }

inline std::size_t pixel_count(int w, int h) {
  return static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
}

// A frame the passes can work on: both sides non-zero and at least
// width x height words (only the first width x height are touched).
inline bool frame_ready(const FrameBuffer& frame) {
  return frame.width > 0 && frame.height > 0 &&
         frame.pixels.size() >= pixel_count(frame.width, frame.height);
}

inline std::uint32_t* frame_row(FrameBuffer& frame, int y) {
  return frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
}

// Runs job(first_row, end_row) over [0, rows) in ranges that give each worker
// a few tasks, and waits.
template <typename Job>
void for_row_ranges(host::WorkerPool& pool, int rows, Job&& job) {
  if (rows <= 0) return;
  std::size_t n = static_cast<std::size_t>(rows);
  std::size_t tasks = std::max<std::size_t>(pool.workers() * 4, 1);
  std::size_t per_task = std::max<std::size_t>((n + tasks - 1) / tasks, 4);
  pool.run_row_ranges(n, per_task, [&](std::size_t first, std::size_t end) {
    job(static_cast<int>(first), static_cast<int>(end));
  });
}

// Runs job(y) for every row y in [0, rows) on the pool, and waits.
template <typename Job>
void for_each_row(host::WorkerPool& pool, int rows, Job&& job) {
  for_row_ranges(pool, rows, [&](int first, int end) {
    for (int y = first; y < end; ++y) job(y);
  });
}

}  // namespace kest::gfx
