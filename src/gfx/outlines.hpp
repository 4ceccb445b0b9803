// The post chain's depth-edge outlines: wherever the depth jumps between a
// pixel and one of its four neighbours, a disc of the outline colour is
// painted around the pixel. Painted pixels get the mark, so every pixel is
// painted at most once per frame and the first edge in scan order wins;
// marked pixels (2-D drawing) are never painted over. Edges are found and
// rows painted on the worker pool with the result of one scan.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// Edge flags (1 = starts a disc) for the pixels at least `border` pixels from
// every side; all others 0. Finds the edges row by row on the pool.
std::vector<std::uint8_t> find_depth_edges(const DepthBuffer& depth, int width, int height,
                                           int border, float threshold, host::WorkerPool& pool);

// The whole step. Runs when width > 0 and the depth buffer holds the frame's
// pixel count; the width is used limited to 0.5..6 (disc radius R = ceil).
// Nothing is painted when the frame is not wider and higher than 2R.
void paint_depth_outlines(FrameBuffer& frame, const DepthBuffer& depth, float width, Rgb colour,
                          float threshold, host::WorkerPool& pool);

}  // namespace kest::gfx
