// Tones, blips and effect voices rendered four at a time (sfx_lanes.cpp).
#pragma once

#include <cstddef>

#include "audio/sfx_state.hpp"

namespace kest::audio {

// Output block of the mixer: per-frame sums in voice order.
struct MixBlock {
  float* left;
  float* right;
  std::size_t frames;
  float dt;
  float width;
};

// Adds every active tone to the block.
void mix_tone_lanes(SfxState& s, const MixBlock& b);
// Adds every blip to sum[] (one value per frame, both channels); blips whose
// time reached their duration are removed.
void mix_blip_lanes(SfxState& s, const MixBlock& b, float* sum);
// Adds every effect voice to the block; finished ones are removed.
void mix_sfx_lanes(SfxState& s, const MixBlock& b);
// Adds every morph note to the block; finished ones are removed and their
// lines go back to the pool.
void mix_morph_lanes(SfxState& s, const MixBlock& b);

}  // namespace kest::audio
