// Audio-file decoding on FFmpeg: any file its readers recognise by content
// (MP3, AAC, FLAC, Vorbis, PCM WAV; MP4, OGG, WAV containers) becomes
// interleaved stereo plus a mono mix, with our own channel mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/outcome.hpp"

namespace kest::audio {

struct DecodedAudio {
  std::vector<float> stereo;   // left, right per frame
  std::vector<float> mono;     // mean of all source channels per frame
  std::uint64_t channels = 1;  // of the source, as the last decoded buffer reports it
  std::uint32_t sample_rate = 0;
  float duration = 0;  // frames / max(rate, 1)
};

// Decodes the whole file, a regular file of at most 1 GiB read into memory
// first. Errors: "<path>: <os error>" (or "<path>: not a regular file"),
// "probe failed: ...", "no audio track", "decoder: ...", "read: ...",
// "decoded zero samples".
Outcome<DecodedAudio> decode_audio_file(const std::string& path);

// Lays out interleaved samples of `channels` channels (an incomplete last
// frame is dropped) as a DecodedAudio.
DecodedAudio layout_decoded(const std::vector<float>& all, std::uint64_t channels,
                            std::uint32_t sample_rate);

}  // namespace kest::audio
