// Pitch of a mono signal by the normalised square difference function
// (lags for 1000 Hz down to 55 Hz, first strong peak, parabolic refinement),
// and a score for how close two frequencies are, octaves forgiven.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kest::audio {

// The pitch in Hz, or none for fewer than 256 samples, a level below 0.001 or
// no clear periodicity.
std::optional<float> detect_pitch(std::span<const float> samples, std::uint32_t sample_rate);

// 1 for equal pitches or whole octaves apart, falling linearly to 0 at a
// semitone (0.5 at a quarter tone); 0 when either is at or below 0; NaN for
// NaN input.
float score_pitch(float a, float b);

}  // namespace kest::audio
