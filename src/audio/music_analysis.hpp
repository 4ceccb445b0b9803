// Whole-track analysis of decoded mono audio: a short-time spectrum (1024-point
// Hann frames, hop 512), its spectral-flux onset envelope, onsets, tempo,
// a beat grid and the musical key. Single precision; nothing is kept between
// calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kest::audio {

inline constexpr std::size_t kFrameSize = 1024;
inline constexpr std::size_t kFrameHop = 512;
inline constexpr std::size_t kFrameBins = kFrameSize / 2;

// Calls `visit` with the 512 unscaled magnitudes of every frame, in order
// (none when there are fewer than 1024 samples).
void for_each_magnitude_frame(std::span<const float> samples,
                              const std::function<void(std::span<const float>)>& visit);
// All frames at once (for inspection; the analyses stream them).
std::vector<std::vector<float>> magnitude_frames(std::span<const float> samples);

// Positive spectral flux per frame (0 for the first), scaled to at most 1.
std::vector<float> onset_envelope(std::span<const float> samples);

// Onset times in seconds: local peaks of the envelope above its neighbourhood mean + 0.08.
std::vector<float> onsets_from_envelope(std::span<const float> envelope, std::uint32_t rate);
std::vector<float> detect_onsets(std::span<const float> samples, std::uint32_t rate);

// Tempo in beats per minute, one decimal, within 70..170; 0 when none.
float bpm_from_envelope(std::span<const float> envelope, std::uint32_t rate);
float estimate_bpm(std::span<const float> samples, std::uint32_t rate);

// Beat times in seconds (three decimals) from the first onset's phase to the end.
std::vector<float> compute_beat_grid(std::span<const float> samples, std::uint32_t rate);

// Energy per pitch class C..B (bins of 55..2000 Hz), normalised to sum 1.
std::array<float, 12> chroma_of(std::span<const float> samples, std::uint32_t rate);
// "C major" .. "B minor" by the Krumhansl-Kessler profiles.
std::string key_from_chroma(const std::array<float, 12>& chroma);
std::string detect_key(std::span<const float> samples, std::uint32_t rate);

}  // namespace kest::audio
