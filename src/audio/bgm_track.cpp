/*
 * Builds background tracks from WAV files, converting any channel count to interleaved stereo.
 */
#include "audio/bgm_track.hpp"

#include <utility>

#include "audio/wav_reader.hpp"

namespace kest::audio {

std::vector<float> to_stereo(const std::vector<float>& values, std::uint32_t channels) {
  if (channels == 2) return values;
  std::vector<float> out;
  if (channels == 1) {
    out.reserve(values.size() * 2);
    for (float v : values) {
      out.push_back(v);
      out.push_back(v);
    }
    return out;
  }
  // This path is reached only for zero channels (read as one) or for three or more. With 3
  // channels and 7 values, frames start at 0, 3 and 6; the last frame holds one value, which is
  // pushed twice, giving 6 outputs.
  const std::size_t c = channels == 0 ? 1 : channels;
  out.reserve((values.size() + c - 1) / c * 2);
  for (std::size_t i = 0; i < values.size(); i += c) {
    out.push_back(values[i]);
    out.push_back(i + 1 < values.size() && c > 1 ? values[i + 1] : values[i]);
  }
  return out;
}

Outcome<BackgroundTrack> read_bgm_track(const std::string& path, float gain) {
  Outcome<WavFile> wav = read_wav_file(path);
  if (!wav) return Outcome<BackgroundTrack>::fail(std::move(wav.error));
  BackgroundTrack track;
  track.samples = to_stereo(wav.value->samples, wav.value->channels);
  track.rate = wav.value->sample_rate;
  track.gain = gain;
  return Outcome<BackgroundTrack>::ok(std::move(track));
}

}  // namespace kest::audio
