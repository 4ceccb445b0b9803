// The frame blur of `present`: a fading trail of bright pixels. Each channel
// becomes the larger of its own value and the previous blurred frame's value
// scaled by the strength; the result is also the next frame's history.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// Does nothing unless strength > 0. The factor is trunc(min(strength, 0.995)
// x 256) / 256. A history of another length than the frame's pixels first
// becomes a copy of them. Pixels written lose bits 24..31.
void apply_frame_blur(FrameBuffer& frame, std::vector<std::uint32_t>& history, float strength,
                      host::WorkerPool& pool);

}  // namespace kest::gfx
