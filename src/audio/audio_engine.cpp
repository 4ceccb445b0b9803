/*
 * Implements the sound-effect engine's commands as thin wrappers that take the mutex and forward
 * to the free functions of the same name on the shared SfxState. The two commands that replace
 * owned memory, add_sample and install_bgm, build the new value first and swap it in under the
 * lock, so the old value is destroyed after unlocking. Rendering fills the device buffer in fixed
 * chunks from stack arrays, holding the lock once for the whole buffer.
 */
#include "audio/audio_engine.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "audio/bgm_track.hpp"

namespace kest::audio {

void AudioEngine::set_tone(std::uint64_t slot, const ToneParams& params) {
  std::lock_guard lock(mutex_);
  audio::set_tone(state_, slot, params);
}

void AudioEngine::play_blip(SfxWave wave, float freq, float amp, float dur) {
  std::lock_guard lock(mutex_);
  audio::play_blip(state_, wave, freq, amp, dur);
}

void AudioEngine::play_sfx(SfxWave wave, float x, float y, float z, float wobble, float freq,
                           float amp, float dur) {
  std::lock_guard lock(mutex_);
  audio::play_sfx(state_, wave, x, y, z, wobble, freq, amp, dur);
}

void AudioEngine::play_morph_note(std::uint8_t kind, float x, float y, float z, float unused,
                                  float freq, float amp, float dur, float morph) {
  std::lock_guard lock(mutex_);
  audio::play_morph_note(state_, kind, x, y, z, unused, freq, amp, dur, morph);
}

std::uint32_t AudioEngine::play_sample(std::uint64_t index, float x, float y, float z, float unused,
                                       float gain, bool looping) {
  std::lock_guard lock(mutex_);
  return audio::play_sample(state_, index, x, y, z, unused, gain, looping);
}

std::uint32_t AudioEngine::play_sample_flat(std::uint64_t index, float gain, bool looping) {
  std::lock_guard lock(mutex_);
  return audio::play_sample_flat(state_, index, gain, looping);
}

void AudioEngine::stop_sample_voice(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  audio::stop_sample_voice(state_, id);
}

float AudioEngine::sample_duration(std::uint64_t index) {
  std::lock_guard lock(mutex_);
  return audio::sample_duration(state_, index);
}

void AudioEngine::stop_all_sfx() {
  std::lock_guard lock(mutex_);
  audio::stop_all_sfx(state_);
}

void AudioEngine::set_master_volume(float gain) {
  std::lock_guard lock(mutex_);
  audio::set_master_volume(state_, gain);
}

void AudioEngine::set_bgm_volume(float gain) {
  std::lock_guard lock(mutex_);
  audio::set_bgm_volume(state_, gain);
}

void AudioEngine::set_delay(float seconds, float feedback, float mix) {
  std::lock_guard lock(mutex_);
  audio::set_delay(state_, seconds, feedback, mix);
}

void AudioEngine::set_reverb_mix(float mix) {
  std::lock_guard lock(mutex_);
  audio::set_reverb_mix(state_, mix);
}

void AudioEngine::set_lowpass(float amount) {
  std::lock_guard lock(mutex_);
  audio::set_lowpass(state_, amount);
}

void AudioEngine::set_listener(float yaw_cos, float yaw_sin, float pitch_cos, float pitch_sin) {
  std::lock_guard lock(mutex_);
  audio::set_listener(state_, yaw_cos, yaw_sin, pitch_cos, pitch_sin);
}

void AudioEngine::set_listener_position(float x, float y, float z) {
  std::lock_guard lock(mutex_);
  audio::set_listener_position(state_, x, y, z);
}

void AudioEngine::play_ui_sound(std::string_view name) {
  // Two separate commands, as two blips started one after the other.
  const UiSound& preset = ui_sound_preset(name);
  // Each play_blip takes the lock separately, so the output thread may render a buffer between the
  // first blip and the second.
  play_blip(preset.first.wave, preset.first.freq, preset.first.amp, preset.first.dur);
  if (preset.second) {
    play_blip(preset.second->wave, preset.second->freq, preset.second->amp, preset.second->dur);
  }
}

std::uint64_t AudioEngine::add_sample(std::vector<float> samples, std::uint32_t rate) {
  // A rate of 0 is stored as 1.
  SampleBankEntry entry{std::make_shared<const std::vector<float>>(std::move(samples)),
                        std::max<std::uint32_t>(rate, 1)};
  // Only this (script) thread replaces the bank, so reading the current one
  // without the lock is safe; the copy is built outside the lock.
  auto next = std::make_shared<SampleBank>(*state_.bank);
  next->push_back(std::move(entry));
  // Before the swap `previous` holds the new bank; after it, `previous` holds the old one.
  std::shared_ptr<const SampleBank> previous = std::move(next);
  {
    std::lock_guard lock(mutex_);
    std::swap(state_.bank, previous);
  }
  // Example: an old bank of 3 entries puts the new entry at index 3, which is the size returned.
  return previous->size();  // the old bank, released here, after the lock
}

void AudioEngine::install_bgm(BackgroundTrack track) {
  // Wrapping the track in an optional lets the swap move the current track, if any, into
  // `previous`, which is destroyed at return, after the lock is released.
  std::optional<BackgroundTrack> previous(std::move(track));
  {
    std::lock_guard lock(mutex_);
    std::swap(state_.bgm, previous);
  }
}

bool AudioEngine::load_bgm_wav(const std::string& path, float gain) {
  // The file is read and converted before any lock is taken, so a slow disk never holds up
  // rendering.
  Outcome<BackgroundTrack> track = read_bgm_track(path, gain);
  if (!track) {
    std::fprintf(stderr, "audio: bgm load failed (%s): %s\n", path.c_str(), track.error.c_str());
    return false;
  }
  install_bgm(std::move(*track.value));
  return true;
}

template <class Out, class Convert>
void AudioEngine::render_interleaved(Out* out, std::size_t frames, unsigned channels,
                                     Convert convert) {
  // Zero channels is treated as one, so every frame still advances the output pointer.
  const std::size_t stride = channels == 0 ? 1 : channels;
  constexpr std::size_t kChunk = 512;
  // Fixed stack arrays keep rendering free of allocation; 1200 frames render as chunks of 512, 512
  // and 176.
  std::array<float, kChunk> left;
  std::array<float, kChunk> right;
  // The lock is held across every chunk of the buffer, so a command waits at most for one buffer's
  // rendering.
  std::lock_guard lock(mutex_);
  while (frames > 0) {
    const std::size_t n = std::min(frames, kChunk);
    render_frames(state_, left.data(), right.data(), n);
    for (std::size_t f = 0; f < n; ++f) {
      Out* frame = out + f * stride;
      frame[0] = convert(left[f]);
      // Mono output gets only the left channel; with 6 channels each frame is left, right and four
      // zeros.
      if (stride >= 2) frame[1] = convert(right[f]);
      for (std::size_t c = 2; c < stride; ++c) frame[c] = Out{};
    }
    out += n * stride;
    frames -= n;
  }
}

void AudioEngine::render_f32(float* out, std::size_t frames, unsigned channels) {
  render_interleaved(out, frames, channels, [](float v) { return v; });
}

void AudioEngine::render_s16(std::int16_t* out, std::size_t frames, unsigned channels) {
  render_interleaved(out, frames, channels, [](float v) { return to_s16(v); });
}

// Produces a single frame under the lock, apart from the buffer renderers.
Frame AudioEngine::next_frame() {
  std::lock_guard lock(mutex_);
  return audio::next_frame(state_);
}

}  // namespace kest::audio
