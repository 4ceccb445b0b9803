// Screen-space ambient occlusion: darkens pixels whose neighbourhood in the
// depth buffer lies clearly nearer to the viewer. Occlusion is estimated at
// half resolution from eight depth taps, smoothed with a 3 x 3 box and
// multiplied into the unmarked frame pixels through a bilinear lookup; each
// step is a row loop on the worker pool.
#pragma once

#include "gfx/canvas.hpp"
#include "gfx/planes.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// The half-resolution occlusion map of a width x height depth buffer (which
// must hold at least width x height values): 1 unoccluded, 0 black; entries
// whose centre depth is not finite stay 1. Strength is 0..1.
Plane ao_occlusion_map(const DepthBuffer& depth, int width, int height, float radius, float range,
                       float strength, host::WorkerPool& pool);

// Each entry the mean of the in-bounds entries of its 3 x 3 neighbourhood.
Plane ao_smooth_map(const Plane& occlusion, host::WorkerPool& pool);

// Multiplies every unmarked pixel by the map sampled bilinearly at
// (x / 2, y / 2); values of at least 0.995 leave the pixel alone.
void ao_apply(FrameBuffer& frame, const Plane& smoothed, host::WorkerPool& pool);

// The whole pass. Runs only when strength > 0 (used up to 1), the frame is at least 4 x 4 and
// the depth buffer holds the frame's pixel count; the radius is raised to 1
// and the range to 0.001 (NaN taking the bound).
void apply_ambient_occlusion(FrameBuffer& frame, const DepthBuffer& depth, float strength,
                             float radius, float range, host::WorkerPool& pool);

}  // namespace kest::gfx
