/*
 * Runs the synthesiser one sample at a time. note_on copies a patch's sound into a new voice
 * record, and render_sample passes each active voice through render_voice and sums the results.
 * Voices whose operator envelopes have all reached Off are dropped after each sample. Within a
 * voice, render_voice steps the LFO, then the operators from the highest index down, then the
 * optional state-variable low-pass. note_off and play_note only switch envelopes to Release; the
 * fade itself happens in step_envelope.
 */
#include "audio/synth_voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/dsp_math.hpp"

namespace kest::audio {
namespace {

constexpr float kInstant = 0.00001f;  // envelope times at or below this take one step

// tanh rounded once from double precision, so the result is the nearest f32.
float tanh_f32(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }

// Maps a phase w in cycles to a sample. Saw and triangle use w without reducing it, so they rely
// on render_voice passing a fractional phase plus modulation: Saw at w = 0.25 gives 2 x (0.25 -
// floor(0.75)) = 0.5.
float waveform_value(Waveform wave, float w, std::uint32_t& noise) {
  switch (wave) {
    case Waveform::Sine:
      return std::sin(dsp::kTwoPi * w);
    case Waveform::Saw:
      return 2.0f * (w - std::floor(w + 0.5f));
    case Waveform::Square:
      return dsp::fract(w) < 0.5f ? 1.0f : -1.0f;
    case Waveform::Triangle:
      return 1.0f - 4.0f * std::fabs(w - 0.5f);
    case Waveform::Noise:
      // A 32-bit xorshift step. A zero state would stay zero, which is why note_on forces the seed
      // odd; the state scaled by 2^-32 lies in 0..1, then is mapped to -1..1.
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<float>(noise) * (1.0f / 4294967296.0f) * 2.0f - 1.0f;
  }
  return 0.0f;
}

// Switches each played operator envelope and the filter envelope to Release from whatever level it
// holds.
void release_voice(SynthVoice& v) {
  for (std::size_t k = 0; k < v.sound.op_count; ++k) v.envs[k].stage = EnvStage::Release;
  v.filter_env_state.stage = EnvStage::Release;
}

// Caps the operators at kMaxOperators and computes each detune factor once per note: 1200 cents
// gives 2^1 = 2, and -100 cents gives about 0.9439.
VoicePatch voice_patch(const Patch& p) {
  VoicePatch s;
  s.op_count = std::min(p.operators.size(), kMaxOperators);
  for (std::size_t k = 0; k < s.op_count; ++k) {
    s.ops[k] = p.operators[k];
    s.detune_factor[k] = std::exp2(p.operators[k].detune / 1200.0f);
  }
  s.cutoff = p.cutoff;
  s.reso = p.reso;
  s.env_amount = p.env_amount;
  s.filter_env = p.filter_env;
  s.filter_on = p.filter_on;
  s.lfo_rate = p.lfo_rate;
  s.lfo_pitch = p.lfo_pitch;
  s.lfo_cutoff = p.lfo_cutoff;
  s.lfo_amp = p.lfo_amp;
  s.gm = p.gm;
  s.amp = p.amp;
  return s;
}

}  // namespace

// Poly 0 gives max(0, 1) x 2 = 2; poly 1000 is capped at 256 and gives 512, the same kMaxPoly x 2
// the Synth constructor reserves.
std::size_t voice_limit(const Patch& patch) {
  return static_cast<std::size_t>(std::max<std::uint64_t>(std::min(patch.poly, kMaxPoly), 1)) * 2;
}

// Moves linearly by one step per call. Decay falls by (1 - sustain) x dt / decay, so it reaches
// sustain after decay seconds; from sustain, release reaches zero after release seconds. At 48 kHz
// with attack 0.005 s, each step adds 1/240, so the level reaches 1 after 240 samples.
float step_envelope(EnvState& env, const Adsr& a, float dt) {
  switch (env.stage) {
    case EnvStage::Attack:
      env.level += a.attack > kInstant ? dt / a.attack : 1.0f;
      if (env.level >= 1.0f) {
        env.level = 1.0f;
        env.stage = EnvStage::Decay;
      }
      break;
    case EnvStage::Decay:
      env.level -= (1.0f - a.sustain) * (a.decay > kInstant ? dt / a.decay : 1.0f);
      if (env.level <= a.sustain) {
        env.level = a.sustain;
        env.stage = EnvStage::Sustain;
      }
      break;
    case EnvStage::Sustain:
      env.level = a.sustain;
      break;
    case EnvStage::Release:
      env.level -= a.release > kInstant ? dt / a.release * std::max(a.sustain, env.level) : 1.0f;
      // Release ends at a small threshold, and any step that lands below it is snapped to 0. That
      // still sets the stage to Off, which is what lets render_voice retire the voice.
      if (env.level <= 0.0001f) {
        env.level = 0.0f;
        env.stage = EnvStage::Off;
      }
      break;
    case EnvStage::Off:
      env.level = 0.0f;
      break;
  }
  return env.level;
}

// At c = 1 this gives about 14482 Hz, so the 0.45 x sample_rate ceiling only takes over at sample
// rates below about 32.2 kHz.
float filter_cutoff_hz(float c, float sample_rate) {
  c = dsp::clamp_nan_low(c, 0.02f, 1.0f);
  return std::min(80.0f * std::exp2(7.5f * c), 0.45f * sample_rate);
}

float render_voice(SynthVoice& v, float sample_rate) {
  const float dt = 1.0f / sample_rate;
  const VoicePatch& p = v.sound;
  // The release is checked before any envelope steps. Clearing release_at afterwards makes the
  // voice a candidate for note_off's match again.
  if (v.release_at && v.age >= *v.release_at) {
    release_voice(v);
    v.release_at.reset();
  }
  // The LFO value only matters with a depth; without one it is left at 0,
  // which gives the same products.
  float lfo = 0.0f;
  if (p.lfo_pitch != 0.0f || (p.filter_on && p.lfo_cutoff != 0.0f)) {
    lfo = std::sin(dsp::kTwoPi * v.lfo_phase);
  }
  // fract keeps the phase in 0..1, so it does not lose float precision as time passes.
  v.lfo_phase = dsp::fract(v.lfo_phase + p.lfo_rate * dt);
  // A pitch depth of 1 swings the frequency by ±6%, about one semitone.
  const float nf = v.note_hz * (1.0f + 0.06f * p.lfo_pitch * lfo);

  std::array<float, kMaxOperators> out{};
  float carrier = 0.0f;
  bool sounding = false;
  // Runs from the last operator down because only higher-indexed operators modulate lower ones, so
  // out[j] for j > k already holds this sample's value. An fm target at or above the operator's
  // own index is never read.
  for (std::size_t k = p.op_count; k-- > 0;) {
    const Operator& op = p.ops[k];
    const float env = step_envelope(v.envs[k], op.env, dt);
    // A voice stops sounding only when every operator envelope is Off; the filter envelope plays
    // no part in this.
    sounding = sounding || v.envs[k].stage != EnvStage::Off;
    // Ratio 2 on 440 Hz with detune 1200 cents plays 440 x 2 x 2 = 1760 Hz. A fixed frequency
    // ignores the note and the pitch LFO but still takes the detune.
    const float freq = (op.fixed > 0.0f ? op.fixed : op.ratio * nf) * p.detune_factor[k];
    v.phases[k] = dsp::fract(v.phases[k] + freq * dt);
    float mod = 0.0f;
    for (std::size_t j = k + 1; j < p.op_count; ++j) {
      if (p.ops[j].fm == static_cast<std::int32_t>(k)) mod += out[j];
    }
    const float s = waveform_value(op.wave, v.phases[k] + mod, v.noise);
    out[k] = env * op.level * s;
    // Only operators with a negative fm reach the output.
    if (op.fm < 0) carrier += out[k];
  }
  float y = carrier * v.velocity * p.amp;
  if (p.filter_on) {
    const float e = step_envelope(v.filter_env_state, p.filter_env, dt);
    // All terms are in normalised units before the clamp: env_amount 0.5 at full envelope raises a
    // cutoff of 0.3 to 0.8.
    const float c = lfo * p.lfo_cutoff + e * p.env_amount + p.cutoff;
    const float fc = filter_cutoff_hz(c, sample_rate);
    // At fc 1000 Hz and 48 kHz, g is about 0.131.
    const float g = std::min(dsp::kTwoPi * fc / sample_rate, 1.4f);
    // q is 2 at reso 0 and 0.25 at reso 1; a lower q means less damping and a higher peak.
    const float q = 1.0f / (0.5f + 3.5f * p.reso);
    // band is updated first, and low then uses the new band, so this order is part of the filter.
    v.band += g * (y - v.low - q * v.band);
    v.low += g * v.band;
    y = v.low;
  }
  if (!std::isfinite(y)) {
    // A frequency out of range (a note far beyond hearing) gives no number:
    // the voice is silent rather than poisoning the mix.
    y = 0.0f;
    v.low = 0.0f;
    v.band = 0.0f;
  }
  ++v.age;
  if (!sounding) v.active = false;
  return y;
}

// voices_ never grows past 512: note_on erases one voice whenever the count is at or over the new
// patch's limit, and that limit is at most 512.
Synth::Synth(float sample_rate) : sample_rate_(sample_rate) { voices_.reserve(kMaxPoly * 2); }

// The name class is the index of the first patch with the same name, so adding "Bass", "Lead",
// "Bass" gives classes 0, 1, 0.
std::size_t Synth::add_patch(Patch patch) {
  std::size_t name_class = patches_.size();
  for (std::size_t i = 0; i < patches_.size(); ++i) {
    if (patches_[i].name == patch.name) {
      name_class = i;
      break;
    }
  }
  patches_.push_back(std::move(patch));
  name_class_.push_back(name_class);
  return patches_.size() - 1;
}

std::uint32_t Synth::note_on(std::size_t patch, std::int32_t note, float velocity) {
  if (patch >= patches_.size()) return 0;
  const Patch& p = patches_[patch];
  // At the limit, the oldest voice is removed outright, without a release, whichever patch it came
  // from.
  if (voices_.size() >= voice_limit(p)) voices_.erase(voices_.begin());
  // Ids start at 1, which leaves 0 to mean that no voice was started.
  const std::uint32_t id = next_id_++;
  SynthVoice& v = voices_.emplace_back();
  v.patch = patch;
  v.name_class = name_class_[patch];
  v.sound = voice_patch(p);
  v.note = note;
  // In 64 bits: a note far out of range must not overflow on the way.
  v.note_hz = 440.0f * std::exp2(static_cast<float>(static_cast<std::int64_t>(note) - 69) / 12.0f);
  v.velocity = dsp::clamp_nan_low(velocity, 0.0f, 1.0f);
  v.noise = (id * 2654435761u) | 1u;
  return id;
}

void Synth::note_off(std::size_t patch, std::int32_t note) {
  if (patch >= patches_.size()) return;
  const std::size_t name_class = name_class_[patch];
  // Searches newest first and releases one voice per call, so stacked voices on the same note are
  // released latest first.
  for (std::size_t i = voices_.size(); i-- > 0;) {
    SynthVoice& v = voices_[i];
    if (v.active && v.note == note && !v.release_at && v.name_class == name_class) {
      release_voice(v);
      return;
    }
  }
}

void Synth::play_note(std::size_t patch, std::int32_t note, float velocity, float beats) {
  if (note_on(patch, note, velocity) == 0) return;
  // Beats count as seconds, so 0.5 beats at 48 kHz release at age 24000. Negative and NaN beats
  // both end with at = 0.
  const float frames = std::max(beats, 0.0f) * sample_rate_;
  std::uint64_t at = 0;
  // Frame counts of 2^64 or more cannot be converted, so they saturate to the largest age.
  if (frames >= 18446744073709551616.0f) {
    at = std::numeric_limits<std::uint64_t>::max();
  } else if (frames > 0.0f) {
    at = static_cast<std::uint64_t>(frames);
  }
  voices_.back().release_at = at;
}

float Synth::render_sample() {
  float sum = 0.0f;
  for (SynthVoice& v : voices_) {
    if (v.active) sum += render_voice(v, sample_rate_);
  }
  // Voices are removed after the loop, so the range-for walks a vector that does not change under
  // it.
  std::erase_if(voices_, [](const SynthVoice& v) { return !v.active; });
  ++clock_;
  // A sum of 1 gives tanh(0.6), about 0.537.
  return tanh_f32(0.6f * sum);
}

}  // namespace kest::audio
