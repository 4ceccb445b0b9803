// Audio-side state of the interpreter: output engines, analysis and loaded media.
// (Filled in by the audio and music work; empty until then.)
#pragma once

#include <memory>

namespace kest::audio {

struct AudioEngine {};
struct AudioOutput {};
struct MusicEngine {};
struct MusicOutput {};
struct FftAnalyzer {};
struct MicCapture {};
struct DecodedAudio {};
struct LyricTrack {};
struct MidiSong {};

// The sound-effect output: the shared engine, its stream and the sample rate.
struct AudioHandle {
  std::shared_ptr<AudioEngine> engine;
  std::unique_ptr<AudioOutput> output;
  unsigned sample_rate = 0;
};

// The music player: the shared engine and its output stream.
struct MusicHandle {
  std::shared_ptr<MusicEngine> engine;
  std::unique_ptr<MusicOutput> output;
};

}  // namespace kest::audio
