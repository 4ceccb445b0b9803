// The sound-effect mixer's state and the operations on it, without locking.
// AudioEngine (audio_engine.hpp) wraps one SfxState in a mutex; tests drive
// these functions directly, frame by frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kest::audio {

// Waveform of blips and effect voices.
enum class SfxWave : std::uint8_t { Sine = 0, Square = 1, Saw = 2, Triangle = 3, Noise = 4 };

// Voice limits: a full list loses its oldest voice before a new one is appended.
inline constexpr std::size_t kMaxBlips = 32;
inline constexpr std::size_t kMaxSfx = 64;
inline constexpr std::size_t kMaxMorphs = 32;
inline constexpr std::size_t kMaxSampleVoices = 64;
inline constexpr std::size_t kInitialToneSlots = 16;
// Tone slots at or beyond this index are refused, so a script cannot make the
// table allocate without bound; the table is reserved at this size up front.
inline constexpr std::size_t kMaxToneSlots = 1024;
inline constexpr std::size_t kMaxMorphPeriod = 4096;

struct ToneParams {
  float x = 0, y = 0, z = 0;
  float wobble = 1.0f;
  float freq = 220.0f;
  float amp = 0.15f;
  float vib_rate = 0.5f;
  float vib_depth = 0.02f;
};

struct ToneSlot {
  std::uint32_t active = 0;
  float x = 0, y = 0, z = 0;
  float wobble = 0, freq = 0, amp = 0, vib_rate = 0, vib_depth = 0;
  float phase = 0, vib_phase = 0, wobble_phase = 0;
  float cur_amp = 0, cur_freq = 0;
};

struct BlipVoice {
  float freq = 0, amp = 0, dur = 0.01f, t = 0, phase = 0;
  std::uint32_t seed = 0;
  SfxWave wave = SfxWave::Sine;
};

struct SfxVoice {
  float x = 0, y = 0, z = 0;
  float wobble = 0, freq = 0, amp = 0, dur = 0.01f, t = 0, phase = 0, wobble_phase = 0;
  std::uint32_t seed = 0;
  SfxWave wave = SfxWave::Sine;
};

// A morph note (string model blended with a crushed FM tone). Its delay line
// lives in the state's line pool at `line_slot`, so starting and ending a note
// never allocates or frees.
struct MorphVoice {
  std::uint32_t line_slot = 0;
  std::uint64_t period = 2;
  std::uint64_t index = 0;
  float freq = 0, brightness = 0, feedback = 0, filter = 0;
  std::uint32_t seed = 1;
  float carrier_phase = 0, mod_phase = 0, ratio = 0, fm_index = 0;
  float held = 0, hold_count = 0;
  float morph = 0, amp = 0, dur = 0.02f, t = 0;
  float x = 0, y = 0, z = 0;
  std::uint8_t kind = 0;
};

struct SampleBankEntry {
  std::shared_ptr<const std::vector<float>> samples;  // one channel
  std::uint32_t rate = 1;
};
using SampleBank = std::vector<SampleBankEntry>;

struct SampleVoice {
  std::uint64_t bank_index = 0;
  double position = 0.0;
  std::uint32_t id = 0;
  float x = 0, y = 0, z = 0;
  float gain = 1.0f;
  bool looping = false;
  bool active = true;
  bool spatial = false;
};

struct BackgroundTrack {
  std::vector<float> samples;  // interleaved stereo
  double position = 0.0;
  std::uint32_t rate = 1;
  float gain = 0.5f;
};

struct CombFilter {
  std::vector<float> buffer;
  std::uint64_t index = 0;
  float feedback = 0;
  float store = 0;
  float damping = 0.2f;
};

struct AllpassFilter {
  std::vector<float> buffer;
  std::uint64_t index = 0;
};

struct SfxState {
  explicit SfxState(std::uint32_t rate);

  std::vector<ToneSlot> tones;
  std::vector<BlipVoice> blips;
  std::vector<SfxVoice> sfx;
  std::vector<MorphVoice> morphs;
  // The bank is replaced whole (copy on write) by add_sample, so appending
  // never reallocates under the lock; entries are never removed.
  std::shared_ptr<const SampleBank> bank;
  std::vector<SampleVoice> samples;
  std::vector<float> delay_left, delay_right;
  std::uint64_t delay_write = 0;
  std::uint64_t delay_samples = 0;
  float delay_feedback = 0;
  float delay_mix = 0;
  std::array<CombFilter, 4> combs;
  std::array<AllpassFilter, 2> allpasses;
  float reverb_mix = 0;
  std::optional<BackgroundTrack> bgm;
  std::array<float, 4> lowpass_state{};
  float lowpass_current = 1.0f;
  float lowpass_target = 1.0f;
  std::uint32_t next_sample_id = 1;
  float master_gain = 0.5f;
  std::array<float, 4> listener{1, 0, 1, 0};
  float pan_width = 9.0f;
  std::array<float, 3> listener_position{0, 0, 0};
  std::uint32_t sample_rate = 1;

  // Delay lines of the morph notes: kMaxMorphs lines of kMaxMorphPeriod values.
  std::vector<float> morph_lines;
  std::vector<std::uint32_t> free_morph_lines;

  float* morph_line(const MorphVoice& v) {
    return morph_lines.data() + v.line_slot * kMaxMorphPeriod;
  }
};

// Reverb buffer length for a base length at 44.1 kHz, scaled to the rate.
std::size_t scaled_filter_length(std::uint32_t base, std::uint32_t rate);

// Commands (the script side). None of them allocates.
void set_tone(SfxState& s, std::uint64_t slot, const ToneParams& p);
void play_blip(SfxState& s, SfxWave wave, float freq, float amp, float dur);
void play_sfx(SfxState& s, SfxWave wave, float x, float y, float z, float wobble, float freq,
              float amp, float dur);
void play_morph_note(SfxState& s, std::uint8_t kind, float x, float y, float z, float unused,
                     float freq, float amp, float dur, float morph);
std::uint32_t play_sample(SfxState& s, std::uint64_t index, float x, float y, float z, float unused,
                          float gain, bool looping);
std::uint32_t play_sample_flat(SfxState& s, std::uint64_t index, float gain, bool looping);
void stop_sample_voice(SfxState& s, std::uint32_t id);
float sample_duration(const SfxState& s, std::uint64_t index);
void stop_all_sfx(SfxState& s);
void set_master_volume(SfxState& s, float gain);
void set_bgm_volume(SfxState& s, float gain);
void set_delay(SfxState& s, float seconds, float feedback, float mix);
void set_reverb_mix(SfxState& s, float mix);
void set_lowpass(SfxState& s, float amount);
void set_listener(SfxState& s, float yaw_cos, float yaw_sin, float pitch_cos, float pitch_sin);
void set_listener_position(SfxState& s, float x, float y, float z);

// Rendering (the output side). Allocates nothing; finished voices are removed
// by compacting their lists in place.
struct Frame {
  float left = 0, right = 0;
};
Frame next_frame(SfxState& s);
// Renders `frames` frames into left[] and right[]; the same as calling
// next_frame that many times.
void render_frames(SfxState& s, float* left, float* right, std::size_t frames);

// Spatial gains (left, right) of a source at a position relative to the listener.
Frame spatial_gains(const std::array<float, 4>& listener, float width, float dx, float dy,
                    float dz);

// 16-bit device sample for a mixed value (NaN gives 0).
std::int16_t to_s16(float v);

// Waveform names: "sq"/"square", "saw"/"sawtooth", "tri"/"triangle",
// "noise"/"wn"/"ns" (ASCII case ignored); anything else is a sine.
SfxWave parse_waveform_name(std::string_view name);

}  // namespace kest::audio
