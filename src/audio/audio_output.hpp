// The sound-effect output: the shared engine and the stream that renders it.
#pragma once

#include <memory>
#include <optional>

#include "audio/audio_device.hpp"
#include "audio/audio_engine.hpp"
#include "audio/outcome.hpp"

namespace kest::audio {

struct AudioOutput {
  std::shared_ptr<AudioEngine> engine;
  OutputStream stream;  // releasing it stops the output
};

// Opens the default output device, builds the engine at its rate and starts
// the stream. The error is "no default audio output device" or the device
// layer's own text.
Outcome<AudioOutput> open_audio_output();

// open_audio_output, printing "audio init failed (no sound): <error>" on
// standard error when it fails.
std::optional<AudioOutput> open_audio_output_or_report();

}  // namespace kest::audio
