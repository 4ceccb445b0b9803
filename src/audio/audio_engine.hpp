// The sound-effect engine: one SfxState behind one mutex. The script thread
// calls the commands; the output thread calls render_f32 / render_s16 once per
// device buffer. Every command holds the lock only for a bounded step that
// neither allocates nor frees nor touches files, so the output thread never
// waits for slow work; loading and decoding happen before the lock is taken
// and the memory a command replaces is released after it is let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sfx_state.hpp"

namespace kest::audio {

class AudioEngine {
 public:
  explicit AudioEngine(std::uint32_t sample_rate) : state_(sample_rate) {}
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  std::uint32_t sample_rate() const { return state_.sample_rate; }

  // Commands. Indexes are the engine's own types; the script layer converts.
  void set_tone(std::uint64_t slot, const ToneParams& params);
  void play_blip(SfxWave wave, float freq, float amp, float dur);
  void play_sfx(SfxWave wave, float x, float y, float z, float wobble, float freq, float amp,
                float dur);
  void play_morph_note(std::uint8_t kind, float x, float y, float z, float unused, float freq,
                       float amp, float dur, float morph);
  std::uint32_t play_sample(std::uint64_t index, float x, float y, float z, float unused,
                            float gain, bool looping);
  std::uint32_t play_sample_flat(std::uint64_t index, float gain, bool looping);
  void stop_sample_voice(std::uint32_t id);
  float sample_duration(std::uint64_t index);
  void stop_all_sfx();
  void set_master_volume(float gain);
  void set_bgm_volume(float gain);
  void set_delay(float seconds, float feedback, float mix);
  void set_reverb_mix(float mix);
  void set_lowpass(float amount);
  void set_listener(float yaw_cos, float yaw_sin, float pitch_cos, float pitch_sin);
  void set_listener_position(float x, float y, float z);
  // Plays the preset blips of a named interface sound (names compared exactly).
  void play_ui_sound(std::string_view name);

  // Appends one-channel samples to the bank; returns the new entry's index.
  std::uint64_t add_sample(std::vector<float> samples, std::uint32_t rate);
  // Installs a track made by read_bgm_track (bgm_track.hpp).
  void install_bgm(BackgroundTrack track);
  // Reads the WAV file and installs it as the looping background track. On
  // failure prints "audio: bgm load failed (<path>): <error>" on standard
  // error, keeps the current track and returns false.
  bool load_bgm_wav(const std::string& path, float gain);

  // Output side: one lock for the whole buffer. Interleaved samples, `frames`
  // frames of max(channels, 1) samples: left, then right, then zeros.
  void render_f32(float* out, std::size_t frames, unsigned channels);
  void render_s16(std::int16_t* out, std::size_t frames, unsigned channels);
  Frame next_frame();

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
  SfxState state_;
};

// Preset blips of the interface sounds.
struct UiBlip {
  SfxWave wave;
  float freq, amp, dur;
};
struct UiSound {
  std::string_view name;
  UiBlip first;
  std::optional<UiBlip> second;
};
// The preset of a name; unknown names (and "click") give the click.
const UiSound& ui_sound_preset(std::string_view name);

}  // namespace kest::audio
