// The FM synthesiser: patches (operators with ratio or fixed frequency, level,
// detune, envelope, waveform and modulation target; an LFO on pitch and
// cutoff; an optional resonant low-pass filter with its own envelope), one
// voice per started note, and the mix of all voices one sample at a time.
//
// The synthesiser has no lock of its own: the music engine calls it under its
// mutex. Voices are fixed-size records in storage reserved up front, so
// starting, rendering and removing voices never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest::audio {

enum class Waveform : std::uint8_t { Sine, Saw, Square, Triangle, Noise };

struct Adsr {
  float attack = 0.005f;  // seconds
  float decay = 0.1f;     // seconds
  float sustain = 0.8f;   // level
  float release = 0.3f;   // seconds
};

struct Operator {
  float ratio = 1.0f;  // frequency as a multiple of the note frequency
  float fixed = 0.0f;  // Hz; replaces ratio x note frequency when > 0
  float level = 1.0f;
  float detune = 0.0f;  // cents
  Adsr env;
  std::int32_t fm = -1;  // negative: a carrier; k: adds its output to the phase of operator k
  Waveform wave = Waveform::Sine;
};

// Bounds of what patch files and scripts can ask for.
inline constexpr std::size_t kMaxOperators = 8;
inline constexpr std::uint64_t kMaxPoly = 256;

struct Patch {
  std::string name = "Init";
  std::vector<Operator> operators;  // at most kMaxOperators are played
  float cutoff = 1.0f;              // normalised 0..1
  float reso = 0.2f;
  float env_amount = 0.0f;
  Adsr filter_env{0.0f, 0.2f, 1.0f, 0.3f};
  bool filter_on = false;
  std::uint64_t poly = 16;
  float lfo_rate = 5.0f;  // Hz
  float lfo_pitch = 0.0f;
  float lfo_cutoff = 0.0f;
  float lfo_amp = 0.0f;  // kept, no sound depends on it
  std::uint32_t gm = 0;  // kept, no sound depends on it
  float amp = 0.8f;
};

// How many voices may sound when a note of this patch starts:
// max(min(poly, kMaxPoly), 1) x 2.
std::size_t voice_limit(const Patch& patch);

enum class EnvStage : std::uint8_t { Attack, Decay, Sustain, Release, Off };

struct EnvState {
  float level = 0.0f;
  EnvStage stage = EnvStage::Attack;
};

// One envelope step of dt seconds; returns the new level.
float step_envelope(EnvState& env, const Adsr& adsr, float dt);

// The low-pass corner in Hz for a normalised cutoff c (clamped to 0.02..1):
// min(80 x 2^(7.5 c), 0.45 x sample_rate).
float filter_cutoff_hz(float c, float sample_rate);

// The sound of a patch as a voice keeps it: everything but the name.
struct VoicePatch {
  std::array<Operator, kMaxOperators> ops{};
  std::array<float, kMaxOperators> detune_factor{};  // 2^(detune / 1200)
  std::size_t op_count = 0;
  float cutoff = 1.0f, reso = 0.2f, env_amount = 0.0f;
  Adsr filter_env;
  bool filter_on = false;
  float lfo_rate = 5.0f, lfo_pitch = 0.0f, lfo_cutoff = 0.0f, lfo_amp = 0.0f;
  std::uint32_t gm = 0;
  float amp = 0.8f;
};

struct SynthVoice {
  std::optional<std::uint64_t> release_at;  // age at which the voice is released
  std::size_t patch = 0;                    // index of the patch it was started from
  std::size_t name_class = 0;               // first patch index with the same name
  VoicePatch sound;
  std::array<float, kMaxOperators> phases{};
  std::array<EnvState, kMaxOperators> envs{};
  EnvState filter_env_state;
  std::uint64_t age = 0;
  std::int32_t note = 0;
  float note_hz = 0.0f;  // 440 x 2^((note - 69) / 12)
  float velocity = 0.0f;
  float lfo_phase = 0.0f;
  std::uint32_t noise = 0;
  float low = 0.0f, band = 0.0f;
  bool active = true;
};

class Synth {
 public:
  explicit Synth(float sample_rate);

  // Appends a patch (operators beyond kMaxOperators are not played).
  std::size_t add_patch(Patch patch);

  // Starts a voice; returns its note id, 0 when the patch does not exist.
  std::uint32_t note_on(std::size_t patch, std::int32_t note, float velocity);
  // Releases the newest matching voice: active, same note, not scheduled, and
  // started from a patch with the same name.
  void note_off(std::size_t patch, std::int32_t note);
  // note_on with a release after max(beats, 0) beats (one beat per second).
  void play_note(std::size_t patch, std::int32_t note, float velocity, float beats);

  // The next sample in -1..1: the sum of all voices through tanh(0.6 x sum).
  float render_sample();

  const std::vector<Patch>& patches() const { return patches_; }
  const std::vector<SynthVoice>& voices() const { return voices_; }
  std::uint64_t clock() const { return clock_; }
  float sample_rate() const { return sample_rate_; }

 private:
  std::vector<Patch> patches_;
  std::vector<std::size_t> name_class_;  // per patch
  std::vector<SynthVoice> voices_;       // oldest first; capacity reserved for the largest limit
  std::uint64_t clock_ = 0;
  float sample_rate_;
  std::uint32_t next_id_ = 1;
};

// One voice, one sample (advances the voice); exposed for tests and benchmarks.
float render_voice(SynthVoice& v, float sample_rate);

}  // namespace kest::audio
