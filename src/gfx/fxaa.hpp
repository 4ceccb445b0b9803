// Neighbourhood anti-aliasing: wherever a pixel's luma differs strongly from
// one of its four neighbours, the pixel is blended toward the neighbours'
// mean. Reads a copy of the frame, so rows run in parallel; the outermost
// rows and columns never change.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// The blend weight (out of 256) for a luma contrast: 0 below 24, then from
// 64 at 24 rising to 115 at 114 and above.
std::uint32_t fxaa_weight(std::uint32_t contrast);

// Rows [first, end) of the frame from the copy `source` (the whole frame).
void fxaa_rows(FrameBuffer& frame, const std::vector<std::uint32_t>& source, int first, int end);

// The whole pass: runs when the frame is at least 3 x 3.
void apply_fxaa(FrameBuffer& frame, host::WorkerPool& pool);

}  // namespace kest::gfx
