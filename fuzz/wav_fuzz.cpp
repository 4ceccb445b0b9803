// libFuzzer target: the WAV reader and the background track's stereo layout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/bgm_track.hpp"
#include "audio/wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kest::audio::Outcome<kest::audio::WavFile> wav =
      kest::audio::parse_wav(std::vector<std::uint8_t>(data, data + size));
  if (wav) (void)kest::audio::to_stereo(wav.value->samples, wav.value->channels);
  return 0;
}
