// Our WAV (RIFF/WAVE) reader: integer PCM of 8, 16, 24 or 32 bits and 32-bit
// float, with the plain or the extensible format header. Its error texts are
// part of the background track's failure line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/outcome.hpp"

namespace kest::audio {

enum class WavSampleFormat { Int, Float };

struct WavFile {
  WavSampleFormat format = WavSampleFormat::Int;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  // Every sample that could be read, in file order, as f32: integers divided
  // by 2^(bits - 1) (8-bit samples centred first), floats as they are.
  std::vector<float> samples;
};

// Reads a whole WAV image from memory.
Outcome<WavFile> parse_wav(const std::vector<std::uint8_t>& bytes);
// Reads a WAV file (a regular file of at most 1 GiB); an unreadable file
// gives the operating system's text, a device or pipe "not a regular file".
Outcome<WavFile> read_wav_file(const std::string& path);

}  // namespace kest::audio
