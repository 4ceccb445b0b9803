// Depth of field: blends every pixel toward a blurred copy of the frame by
// its depth's distance from the focus; pixels without a finite depth are
// fully blurred. The blur works at half resolution (2 x 2 downsample, box
// blur by rows then columns, bilinear composite), each stage a row loop on
// the worker pool. An optional fringe shifts red and blue sideways with the
// blur. Bits 24..31 of every pixel (the mark) are carried through.
#pragma once

#include <cstdint>

#include "gfx/canvas.hpp"
#include "gfx/planes.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// The half-resolution box radius of a script's blur radius (a number of
// full-resolution pixels): the radius is taken as an unsigned count
// (negative and NaN 0, saturating), limited to max(width / 2, height / 2),
// then halved rounding up. 0 means no blur.
int dof_box_radius(double radius, int width, int height);

// Blur weight of a depth: 1 when not finite, else |depth - focus| / range
// limited to 0..1 (range at least 0.001, NaN taking the bound).
float dof_blur_amount(float depth, float focus, float range);

// The separable box blur of radius r (at least 1) with clamped edges.
Plane dof_blur_plane(const Plane& plane, int r, host::WorkerPool& pool);

// The whole effect, at once. Does nothing unless the frame and the depth
// buffer both hold exactly width x height values, the frame is at least 4 x 4
// and the radius counts at least 1. The fringe is limited to 0..1.
void apply_depth_of_field(FrameBuffer& frame, const DepthBuffer& depth, double radius, float focus,
                          float range, float fringe, host::WorkerPool& pool);

}  // namespace kest::gfx
