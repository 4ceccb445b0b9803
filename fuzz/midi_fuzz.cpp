// libFuzzer target: the MIDI reader and the song built from what it reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audio/midi_song.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)kest::audio::parse_midi_song(bytes);
  return 0;
}
