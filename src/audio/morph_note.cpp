/*
 * Renders morph voices one frame at a time. start_morph_voice picks a preset by kind, fills the
 * delay line with noise or silence and sets up the voice; render_morph_voice then advances the
 * string line, the FM phases and the sample-and-hold stage together, blending them by the morph
 * amount under one envelope. The caller owns the line, which must hold the voice's period of
 * floats (at most kMaxMorphPeriod) and be passed with the same voice to both calls. MorphVoice
 * carries all per-voice state from one frame to the next.
 */
#include "audio/morph_note.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "audio/dsp_math.hpp"

namespace kest::audio {
namespace {

struct MorphPreset {
  bool noise_line;    // the line starts filled with noise
  float excitation;   // noise gain while playing
  float burst_until;  // > 0: noise only while t is below it; 0: noise x envelope all the time
  float ratio, fm_index, brightness, feedback;
};

constexpr std::array<MorphPreset, 4> kPresets{{
    {false, 0.5f, 0.0f, 2.0f, 0.5f, 0.55f, 0.992f},
    {true, 0.4f, 0.004f, 3.0f, 0.9f, 0.8f, 0.99f},
    {false, 0.32f, 0.0f, 1.0f, 0.4f, 0.48f, 0.991f},
    {true, 1.5f, 0.0015f, 1.414f, 1.3f, 0.9f, 0.997f},
}};

// The top 23 bits scaled by 2^-22 run from 0 to just under 2, so the result lies in [-1, 1).
float noise_value(std::uint32_t s) { return static_cast<float>(s >> 9) * 0x1p-22f - 1.0f; }

}  // namespace

MorphExcitation morph_excitation(std::uint8_t kind) {
  const MorphPreset& p = kPresets[std::min<std::uint8_t>(kind, 3)];
  return {p.excitation, p.burst_until};
}

MorphVoice start_morph_voice(std::uint8_t kind, float freq, float amp, float dur, float morph,
                             std::uint32_t sample_rate, float* line) {
  kind = std::min<std::uint8_t>(kind, 3);
  const MorphPreset& p = kPresets[kind];
  const float r = static_cast<float>(sample_rate);
  // The frequency is limited to 20 Hz up to 45% of the rate, and the upper limit is never below
  // 20.
  const float f = dsp::clamp_nan_low(freq, 20.0f, std::max(0.45f * r, 20.0f));
  // The line length is the rounded period in samples, at least 2: 440 Hz at 44100 gives 100.
  const std::uint64_t period =
      std::clamp<std::uint64_t>(dsp::to_u64_saturating(std::round(r / f)), 2, kMaxMorphPeriod);
  // The seed comes only from the clamped frequency, so a given note always starts from the same
  // seed.
  std::uint32_t s = std::bit_cast<std::uint32_t>(f) * 0x9E3779B1u + 1u;
  for (std::uint64_t i = 0; i < period; ++i) {
    if (p.noise_line) {
      s = dsp::lcg_next(s);
      line[i] = noise_value(s);
    } else {
      line[i] = 0.0f;
    }
  }
  MorphVoice v;
  v.period = period;
  v.freq = f;
  v.brightness = p.brightness;
  v.feedback = p.feedback;
  v.ratio = p.ratio;
  v.fm_index = p.fm_index;
  v.seed = s | 1u;
  v.morph = dsp::clamp_nan_low(morph, 0.0f, 1.0f);
  v.amp = amp;
  v.dur = std::max(dur, 0.02f);
  v.kind = kind;
  return v;
}

float render_morph_voice(MorphVoice& v, float* line, float dt) {
  const MorphPreset& p = kPresets[v.kind];
  // The envelope rises linearly over the first 6 ms, then decays with a time constant of half the
  // duration: with dur 1 s it is about 0.37 at 0.506 s.
  const float e =
      v.t < 0.006f ? v.t / 0.006f : std::exp(-(v.t - 0.006f) / (0.5f * v.dur + 0.0001f));
  v.seed = dsp::lcg_next(v.seed);
  const float n = noise_value(v.seed);
  float excitation;
  if (p.burst_until > 0.0f) {
    excitation = v.t < p.burst_until ? p.excitation * n : 0.0f;
  } else {
    excitation = p.excitation * n * e;
  }
  const float y0 = line[v.index];
  const std::uint64_t j = v.index + 1 == v.period ? 0 : v.index + 1;
  const float avg = 0.5f * (y0 + line[j]);
  // A one-pole low-pass of the two-tap average; a brightness nearer 1 follows the average more
  // closely.
  v.filter = v.filter + v.brightness * (avg - v.filter);
  // The old slot is written before the index moves on, so this value is read again one period
  // later.
  line[v.index] = dsp::clean(excitation + v.filter * v.feedback);
  v.index = j;

  const float c = v.carrier_phase;
  const float m = v.mod_phase;
  // This frame's FM value uses the old phases, so the stored phases run one frame ahead.
  v.carrier_phase = dsp::fract(c + v.freq * dt);
  v.mod_phase = dsp::fract(m + v.ratio * v.freq * dt);
  v.hold_count += 1.0f;
  // The FM tone is sampled every 1 + 10·morph frames and held, so morph 0.5 holds for 6 frames;
  // subtracting rather than resetting keeps fractional holds even on average.
  const float hold = 1.0f + 10.0f * v.morph;
  if (v.hold_count >= hold) {
    const float s = dsp::sin_cycles(c + v.fm_index * (0.3f + 1.8f * v.morph) * dsp::sin_cycles(m));
    v.hold_count -= hold;
    // The quantisation runs from 2^11 levels at morph 0 down to 2^3 at morph 1.
    const float levels = std::exp2(11.0f - 8.0f * v.morph);
    v.held = dsp::round_near(s * levels) / levels;
  }
  // The drive grows from 1 to 4.5 with morph, and the string part uses y0, the value read before
  // the write.
  const float out =
      dsp::tanh_fast((1.0f + 3.5f * v.morph) * (y0 * (1.0f - v.morph) + v.held * v.morph)) * v.amp *
      e;
  v.t += dt;
  return out;
}

}  // namespace kest::audio
