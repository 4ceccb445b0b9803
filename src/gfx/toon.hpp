// The tone pass of the post chain: maps every unmarked pixel's luminance
// through the tone ramp and rescales its colour to the new level; marked
// pixels keep their colour and lose the mark, so after the pass no pixel of
// the frame carries it.
#pragma once

#include <cstdint>
#include <span>

#include "gfx/canvas.hpp"
#include "gfx/textures.hpp"
#include "host/workers.hpp"

namespace kest::gfx {

// Rows per task of the tone pass.
inline constexpr int kToneChunkRows = 32;

// The ramp's level for luminance u (0..1, after the pre-curve): the stop
// levels held as soft-edged bands, or interpolated when `smooth`. Needs at
// least one stop.
float tone_level(const ToneRamp& ramp, float u);

// One word through the tone pass.
std::uint32_t tone_map_pixel(std::uint32_t word, const ToneRamp& ramp);

// The pass over a run of words (a chunk of rows).
void tone_map_rows(std::span<std::uint32_t> words, const ToneRamp& ramp);

// The pass over the first width x height words, in chunks of 32 rows on the
// pool. Nothing happens to a frame that is empty or shorter than its size.
void apply_tone_pass(FrameBuffer& frame, const ToneRamp& ramp, host::WorkerPool& pool);

}  // namespace kest::gfx
