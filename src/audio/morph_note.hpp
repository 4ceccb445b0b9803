// Morph notes: a plucked-string model (Karplus-Strong) blended with a held,
// quantised FM tone; the morph amount moves from the pure string (0) to the
// crushed FM tone (1) and drives a final tanh harder as it grows.
#pragma once

#include <cstdint>

#include "audio/sfx_state.hpp"

namespace kest::audio {

// Builds a voice of kind 0..3 (larger kinds play kind 3) and fills its line
// (period values at `line`) with the start excitation of the kind.
MorphVoice start_morph_voice(std::uint8_t kind, float freq, float amp, float dur, float morph,
                             std::uint32_t sample_rate, float* line);

// Advances the voice by one frame and returns its mono output before panning.
float render_morph_voice(MorphVoice& v, float* line, float dt);

}  // namespace kest::audio
