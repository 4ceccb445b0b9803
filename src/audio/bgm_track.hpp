// The background track: a WAV file read whole and turned into interleaved stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/outcome.hpp"
#include "audio/sfx_state.hpp"

namespace kest::audio {

// Interleaved stereo from n values in c channels: stereo as it is, mono doubled,
// otherwise the first two values of each frame (the first twice when a short
// last frame holds only one).
std::vector<float> to_stereo(const std::vector<float>& values, std::uint32_t channels);

// Reads the WAV file into a track at position 0 with the given gain; the error
// is the operating system's text or the WAV reader's message.
Outcome<BackgroundTrack> read_bgm_track(const std::string& path, float gain);

}  // namespace kest::audio
