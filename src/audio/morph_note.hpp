// Morph notes: a plucked-string model (Karplus-Strong) blended with a held,
// quantised FM tone; the morph amount moves from the pure string (0) to the
// crushed FM tone (1) and drives a final tanh harder as it grows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sfx_state.hpp"

namespace kest::audio {

// Builds a voice of kind 0..3 (larger kinds play kind 3) and fills its line
// (period values at `line`) with the start excitation of the kind.
MorphVoice start_morph_voice(std::uint8_t kind, float freq, float amp, float dur, float morph,
                             std::uint32_t sample_rate, float* line);

// Noise excitation of a kind while playing: gain x noise while t is below
// burst_until when that is above 0, otherwise gain x noise x envelope.
struct MorphExcitation {
  float gain;
  float burst_until;
};
MorphExcitation morph_excitation(std::uint8_t kind);

// Advances the voice by one frame and returns its mono output before panning.
// The mixer renders four voices at a time with the same steps (sfx_lanes.cpp).
float render_morph_voice(MorphVoice& v, float* line, float dt);

}  // namespace kest::audio
