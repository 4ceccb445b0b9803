// Bloom: the bright part of the frame, extracted at quarter resolution into
// three colour planes, blurred, and added back to every pixel with
// saturation. All steps are row loops on the worker pool.
#pragma once

#include "gfx/canvas.hpp"
#include "gfx/planes.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

struct BloomPlanes {
  Plane red, green, blue;  // ceil(width / 4) x ceil(height / 4), channel x glow weight
};

// Each cell averages four frame pixels; its glow weight is
// clamp((luma - t) / (1 - t), 0, 1)^2 with t the threshold limited to 0..0.99.
BloomPlanes bloom_extract(const FrameBuffer& frame, float threshold, host::WorkerPool& pool);

// In place: a 5-tap box along rows, then along columns (edges clamped), twice.
void bloom_blur_plane(Plane& plane, host::WorkerPool& pool);

// Adds the planes, sampled bilinearly at (x / 4, y / 4) and scaled by the
// strength, to every pixel with saturation; pixels that get nothing keep
// their word, the others lose the mark.
void bloom_composite(FrameBuffer& frame, const BloomPlanes& planes, float strength,
                     host::WorkerPool& pool);

// The whole pass: runs when strength > 0 and the frame is at least 8 x 8.
void apply_bloom(FrameBuffer& frame, float strength, float threshold, host::WorkerPool& pool);

}  // namespace kest::gfx
