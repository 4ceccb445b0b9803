// The draw-item rasteriser and the present-time flush: sort the frame's items
// far-first, then rasterise them into the frame (and the depth buffer) as one
// pass or as row bands on the worker pool. Bands only select rows: every item
// is evaluated in frame coordinates, so the frame does not depend on the
// number of bands or workers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/draw_list.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// Draws one item into the canvas band. `depth` is the band's depth rows (same
// geometry as the canvas) or null when the depth test is off; triangles then
// pass where their interpolated depth is strictly smaller and write it.
void raster_draw_item(const DrawItem& item, const Canvas& canvas, float* depth, bool antialias);

// One task per band of `rows_per_band` rows, each drawing every item in
// order; waits for all. `depth` covers the whole frame or is null.
void raster_band_pass(std::span<const DrawItem> items, const Canvas& frame, float* depth,
                      int rows_per_band, bool antialias, host::WorkerPool& pool);

// Runs a drawing job once per band of the canvas, one band per worker and at
// least `min_rows` rows each, and waits. Every routine of this library is
// row-local and works in frame coordinates, so the pixels equal those of one
// call on the whole canvas; large immediate fills use this to share the work.
void draw_in_bands(const Canvas& canvas, host::WorkerPool& pool,
                   const std::function<void(const Canvas&)>& draw, int min_rows = 32);

// Stable in-place sort by sort_depth, larger first; an item moves left only
// past strictly smaller keys, so a NaN key never moves.
void insertion_sort_far_first(std::span<DrawItem> items);
// The flush's sort: insertion sort up to 20 items, a stable merge sort above
// (where a NaN key sorts as nearest).
void sort_far_first(std::vector<DrawItem>& items);

// The number of bands for a frame and its items (1 keeps the calling thread).
int band_count(std::span<const DrawItem> items, int width, int height, std::size_t workers);

// Nanoseconds spent sorting and rasterising, for the phase report.
struct FlushTimes {
  std::int64_t sort_ns = 0;
  std::int64_t raster_ns = 0;
};

// Sorts and rasterises the items into the frame. With a depth buffer: a
// buffer of the wrong size is re-created full of +infinity, a right-sized one
// is refilled when clear_depth is set, else it keeps its contents.
FlushTimes flush_draw_list(std::vector<DrawItem> items, FrameBuffer& frame, DepthBuffer* depth,
                           bool clear_depth, bool antialias, host::WorkerPool& pool);

}  // namespace kest::gfx
