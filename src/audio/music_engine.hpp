// The music engine: one decoded track with its transport (play, pause, stop,
// seek, volume, position) mixed with the synthesiser's voices, rendered on an
// output stream of its own. One mutex guards it; commands take it, the output
// thread only tries it once per device buffer and plays silence for that
// buffer when the script thread holds it, so the output never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/audio_device.hpp"
#include "audio/outcome.hpp"
#include "audio/synth_voice.hpp"

namespace kest::audio {

enum class TransportState : std::uint8_t { Stopped = 0, Playing = 1, NoTrack = 2 };

struct MusicTrack {
  // Interleaved stereo, shared read-only: replacing the track on the script
  // thread never frees samples that the output thread is reading.
  std::shared_ptr<const std::vector<float>> samples;
  double position = 0;  // frames, fractional
  std::uint32_t rate = 0;
  float gain = 1.0f;
};

struct MusicState {
  explicit MusicState(std::uint32_t device_rate)
      : synth(static_cast<float>(device_rate)), device_rate(device_rate) {}

  Synth synth;
  std::optional<MusicTrack> track;  // present exactly when the state is not NoTrack
  TransportState state = TransportState::NoTrack;
  float gain = 0.8f;  // 0..2
  std::uint32_t device_rate;
};

struct StereoFrame {
  float left = 0, right = 0;
};

// Renders and advances one frame (track part, synthesiser, gain, tanh).
StereoFrame render_music_frame(MusicState& s);

class MusicEngine {
 public:
  explicit MusicEngine(std::uint32_t device_rate) : state_(device_rate) {}
  MusicEngine(const MusicEngine&) = delete;
  MusicEngine& operator=(const MusicEngine&) = delete;

  void play();
  void pause();
  void stop();
  void seek(float seconds);
  float position();
  void set_volume(float gain);
  // Installs a track at position 0, gain 1, stopped; the previous one is
  // released after the lock is let go.
  void load_track(std::vector<float> stereo, std::uint32_t rate);
  std::size_t add_patch(Patch patch);
  void note_on(std::size_t patch, std::int32_t note, float velocity);
  void note_off(std::size_t patch, std::int32_t note);
  void play_note(std::size_t patch, std::int32_t note, float velocity, float beats);

  // Output side: interleaved buffers of `frames` frames of max(channels, 1)
  // samples (left, right, then zeros). Silence when the lock is busy.
  void render_f32(float* out, std::size_t frames, unsigned channels);
  void render_s16(std::int16_t* out, std::size_t frames, unsigned channels);

  // Runs f on the state under the lock (tests and benchmarks look inside).
  template <class F>
  auto with_state(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }

 private:
  template <class Out, class Convert>
  void render_interleaved(Out* out, std::size_t frames, unsigned channels, Convert convert);

  std::mutex mutex_;
  MusicState state_;
};

// The engine with its running output stream.
struct MusicOutput {
  std::shared_ptr<MusicEngine> engine;
  OutputStream stream;  // releasing it stops the output
};

// Opens the default output device, builds the engine at the device's rate and
// starts the stream. The error is "no output device" or the device layer's text.
Outcome<MusicOutput> open_music_output();

// open_music_output, printing "music engine init failed (no music playback):
// <error>" on standard error when it fails.
std::optional<MusicOutput> open_music_output_or_report();

}  // namespace kest::audio
