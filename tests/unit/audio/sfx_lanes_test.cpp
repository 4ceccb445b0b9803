// The four-lane mixer against a plain per-voice rendering of the same
// formulas: groups of five voices (one full group, one padded), every
// waveform, voices that end inside a block.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/morph_note.hpp"
#include "audio/sfx_state.hpp"

namespace kest::audio {
namespace {

// kDt is the time of one frame; every reference phase and clock below advances by it.
constexpr std::uint32_t kRate = 48000;
const float kDt = 1.0f / kRate;
const double kTwoPi = 2 * M_PI;

// Drops the whole part of x, keeping phases that stay non-negative within [0, 1).
float fract(float x) { return x - std::trunc(x); }
// Inverts the engine's final out = tanh(0.5 · mix), so the test compares raw sums. For example,
// tanh(0.1) unclips to 0.2.
float unclip(float out) { return std::atanh(out) / 0.5f; }

// Gives the reference waveforms from phase p in [0, 1); for example, Square at p = 0.25 gives 1.
// Noise steps a linear congruential generator and scales its top 24 bits by 2^-23 into [-1, 1).
// The seed is passed by reference so each voice keeps its own sequence.
float wave_value(SfxWave w, float p, std::uint32_t& seed) {
  switch (w) {
    case SfxWave::Sine:
      return static_cast<float>(std::sin(kTwoPi * p));
    case SfxWave::Square:
      return p < 0.5f ? 1.0f : -1.0f;
    case SfxWave::Saw:
      return 2 * p - 1;
    case SfxWave::Triangle:
      return 1 - 4 * std::fabs(p - 0.5f);
    case SfxWave::Noise:
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) * 0x1p-23f - 1;
  }
  // Any enum value not listed above gives silence.
  return 0;
}

// Rises linearly over 5 ms, then decays with time constant 0.4 · dur; the 0.0001 keeps a zero
// duration from dividing by zero. For example, dur 0.05 at t = 0.025 gives exp(-0.02 / 0.0201),
// about 0.37.
float envelope(float t, float dur) {
  return t < 0.005f ? t / 0.005f : std::exp(-(t - 0.005f) / (0.4f * dur + 0.0001f));
}

// Compares the engine's mix before the soft clip with the reference, frame by frame.
void expect_mix(SfxState& s, const std::vector<Frame>& expected) {
  // ASSERT stops at the first frame that differs, so one bad frame does not flood the log.
  for (std::size_t f = 0; f < expected.size(); ++f) {
    const Frame out = next_frame(s);
    ASSERT_NEAR(unclip(out.left), expected[f].left, 2e-5) << "frame " << f;
    ASSERT_NEAR(unclip(out.right), expected[f].right, 2e-5) << "frame " << f;
  }
}

TEST(SfxLanes, TonesMatchTheFormula) {
  SfxState s(kRate);
  std::vector<ToneSlot> ref;
  for (int i = 0; i < 5; ++i) {
    // Five tones spread from x = -4 to 4 fill one group of five voices.
    const ToneParams p{static_cast<float>(2 * i - 4), 0, 1, 1.5f, 200.0f + 90 * i, 0.05f, 3, 0.05f};
    set_tone(s, static_cast<std::uint64_t>(i), p);
    // The reference starts from a copy of each slot exactly as set_tone filled it, then advances
    // on its own.
    ref.push_back(s.tones[static_cast<std::size_t>(i)]);
  }
  std::vector<Frame> expected(1500);
  for (Frame& out : expected) {
    for (ToneSlot& t : ref) {
      // The listener and the width of 9 match what the engine is expected to use for every voice.
      const Frame g = spatial_gains(s.listener, 9, t.x, t.y, t.z);
      // One-pole glides: each frame, amplitude closes 0.4% and frequency 1.2% of the gap to its
      // target.
      t.cur_amp += (t.amp - t.cur_amp) * 0.004f;
      t.cur_freq += (t.freq - t.cur_freq) * 0.012f;
      // Vibrato and wobble are read before their phases advance. The wobble rate scales with
      // |wobble| and the current frequency.
      const float v = t.vib_depth * static_cast<float>(std::sin(kTwoPi * t.vib_phase));
      const float w = 0.25f * static_cast<float>(std::sin(kTwoPi * t.wobble_phase));
      t.vib_phase = fract(t.vib_phase + t.vib_rate * kDt);
      t.wobble_phase = fract(t.wobble_phase + std::fabs(t.wobble) * t.cur_freq * 0.007f * kDt);
      const float f = t.cur_freq * (1 + v) * (1 + 0.08f * w);
      // The sample uses the phase from before this frame's step.
      const float x = static_cast<float>(std::sin(kTwoPi * t.phase));
      t.phase = fract(t.phase + f * kDt);
      out.left += x * t.cur_amp * g.left;
      out.right += x * t.cur_amp * g.right;
    }
  }
  expect_mix(s, expected);
}

TEST(SfxLanes, BlipsAndEffectVoicesMatchTheFormula) {
  SfxState s(kRate);
  const SfxWave waves[] = {SfxWave::Sine, SfxWave::Square, SfxWave::Saw, SfxWave::Triangle,
                           SfxWave::Noise};
  for (int i = 0; i < 5; ++i) {
    // Blips last 10 to 22 ms and effects 12 to 20 ms, so all of them end inside the 1200 frames
    // (25 ms). Each waveform is used by both kinds.
    play_blip(s, waves[i], 300.0f + 50 * i, 0.05f, 0.01f + 0.003f * i);
    play_sfx(s, waves[4 - i], static_cast<float>(i - 2), 0, 1, 2, 400.0f + 30 * i, 0.05f,
             0.012f + 0.002f * i);
  }
  std::vector<BlipVoice> blips = s.blips;
  std::vector<SfxVoice> sfx = s.sfx;
  std::vector<Frame> expected(1200);
  for (Frame& out : expected) {
    float sum = 0;
    for (BlipVoice& b : blips) {
      // A finished voice adds nothing. The negated comparison also skips a NaN clock.
      if (!(b.t < b.dur)) continue;
      sum += wave_value(b.wave, b.phase, b.seed) * b.amp * envelope(b.t, b.dur);
      b.phase = fract(b.phase + b.freq * kDt);
      b.t += kDt;
    }
    // Blips are not panned; the same sum goes to both channels.
    out.left += sum;
    out.right += sum;
    for (SfxVoice& v : sfx) {
      if (!(v.t < v.dur)) continue;
      const Frame g = spatial_gains(s.listener, 9, v.x, v.y, v.z);
      const float e = envelope(v.t, v.dur);
      const float x = wave_value(v.wave, v.phase, v.seed);
      // The wobble bends the effect frequency by at most 0.25 · 0.06 = 1.5%.
      const float w = static_cast<float>(std::sin(kTwoPi * v.wobble_phase));
      v.wobble_phase = fract(v.wobble_phase + std::fabs(v.wobble) * v.freq * 0.007f * kDt);
      v.phase = fract(v.phase + v.freq * (1 + (0.25f * w) * 0.06f) * kDt);
      v.t += kDt;
      out.left += x * v.amp * e * g.left;
      out.right += x * v.amp * e * g.right;
    }
  }
  expect_mix(s, expected);
  // The engine removes voices once they finish, so both lists end empty.
  EXPECT_TRUE(s.blips.empty());
  EXPECT_TRUE(s.sfx.empty());
}

TEST(SfxLanes, MorphNotesMatchTheSingleVoice) {
  SfxState s(kRate);
  for (int i = 0; i < 5; ++i) {
    // Kinds cycle 0 to 3, and durations run from 20 to 36 ms.
    play_morph_note(s, static_cast<std::uint8_t>(i % 4), static_cast<float>(i - 2), 0, 1, 1,
                    110.0f + 40 * i, 0.1f, 0.02f + 0.004f * i, 0.25f * static_cast<float>(i));
  }
  std::vector<MorphVoice> ref = s.morphs;
  std::vector<std::vector<float>> lines;
  // render_morph_voice reads from a line pointer, so the reference takes its own copy of each
  // line's starting contents.
  for (const MorphVoice& v : ref) {
    const float* line = s.morph_line(v);
    lines.emplace_back(line, line + v.period);
  }
  std::vector<Frame> expected(1800);  // past the longest note (0.036 s)
  for (Frame& out : expected) {
    for (std::size_t k = 0; k < ref.size(); ++k) {
      MorphVoice& v = ref[k];
      if (!(v.t < v.dur)) continue;
      const Frame g = spatial_gains(s.listener, 9, v.x, v.y, v.z);
      // The single-voice renderer is the reference against which the grouped mixer path is
      // checked.
      const float x = render_morph_voice(v, lines[k].data(), kDt);
      out.left += x * g.left;
      out.right += x * g.right;
    }
  }
  expect_mix(s, expected);
  EXPECT_TRUE(s.morphs.empty());
  // Every line returns to the free list once its note ends.
  EXPECT_EQ(s.free_morph_lines.size(), kMaxMorphs);
}

}  // namespace
}  // namespace kest::audio
