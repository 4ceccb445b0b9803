// The synthesiser: exact first samples of a plain sine voice, envelopes,
// operator routing, the voice limit and note-off matching, the filter corner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/music_engine.hpp"
#include "audio/synth_voice.hpp"

namespace kest::audio {
namespace {

// Builds a patch of one default operator (a sine) with the given name and polyphony.
Patch sine_patch(const char* name = "Init", std::uint64_t poly = 16) {
  Patch p;
  p.name = name;
  p.operators.emplace_back();
  p.poly = poly;
  return p;
}

TEST(SynthSamples, OneSineVoiceFirstSamples) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch());
  // Note 69 is A440. The first note_on returns id 1.
  ASSERT_EQ(synth.note_on(0, 69, 1.0f), 1u);
  EXPECT_FLOAT_EQ(synth.render_sample(), 1.15128052e-4f);
  EXPECT_FLOAT_EQ(synth.render_sample(), 4.59748582e-4f);
  EXPECT_FLOAT_EQ(synth.render_sample(), 1.03157433e-3f);

  // The same note at 44.1 kHz starts with a different first sample, because the phase and attack
  // steps depend on the rate.
  Synth at44(44100.0f);
  at44.add_patch(sine_patch());
  at44.note_on(0, 69, 1.0f);
  EXPECT_FLOAT_EQ(at44.render_sample(), 1.36377304e-4f);
}

TEST(SynthSamples, EngineAppliesGainAndTanh) {
  MusicState state(48000);
  state.synth.add_patch(sine_patch());
  state.synth.note_on(0, 69, 1.0f);
  // Each value is 0.8 times the synth sample above (1.151e-4 · 0.8 ≈ 9.21e-5), and tanh barely
  // changes values this small.
  const float expected[] = {9.21024402e-5f, 3.67798842e-4f, 8.25259311e-4f};
  for (float e : expected) {
    const StereoFrame f = render_music_frame(state);
    EXPECT_FLOAT_EQ(f.left, e);
    EXPECT_FLOAT_EQ(f.right, e);
  }
}

TEST(SynthSamples, SineFollowsTheFormulaThroughAttack) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch());
  synth.note_on(0, 69, 1.0f);
  for (int n = 1; n <= 200; ++n) {
    // The 5 ms attack is 240 frames at 48 kHz. The voice has amplitude 0.8, and the synth output
    // is tanh(0.6 · voice).
    const float env = std::min(n / 240.0f, 1.0f);
    const double phase = std::fmod(n * 440.0 / 48000.0, 1.0);
    const double voice = 0.8 * env * std::sin(2 * M_PI * phase);
    ASSERT_NEAR(synth.render_sample(), std::tanh(0.6 * voice), 2e-6) << n;
  }
}

TEST(SynthEnvelope, Steps) {
  const float dt = 1.0f / 48000.0f;
  EnvState e;
  // A zero attack jumps straight to 1 and moves on to decay. With sustain at 1, decay ends at
  // once.
  EXPECT_EQ(step_envelope(e, Adsr{0.0f, 0.1f, 1.0f, 0.3f}, dt), 1.0f);  // instant attack
  EXPECT_EQ(e.stage, EnvStage::Decay);
  EXPECT_EQ(step_envelope(e, Adsr{0.0f, 0.1f, 1.0f, 0.3f}, dt), 1.0f);  // sustain 1 holds
  EXPECT_EQ(e.stage, EnvStage::Sustain);
  // Released from the sustain level, the fall is linear and takes `release`.
  EnvState r{0.5f, EnvStage::Release};
  int steps = 0;
  while (r.stage != EnvStage::Off && steps < 100000) {
    step_envelope(r, Adsr{0.0f, 0.0f, 0.5f, 0.1f}, dt);
    ++steps;
  }
  // Falling linearly from 0.5 over 0.1 s takes 4800 steps at 48 kHz.
  EXPECT_NEAR(steps, 4800, 2);
}

// Renders n samples of one note on a patch and returns them.
std::vector<float> render_note(const Patch& p, int note, int n, float rate = 48000.0f) {
  Synth synth(rate);
  synth.add_patch(p);
  synth.note_on(0, note, 1.0f);
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(synth.render_sample());
  return out;
}

// Over one second of samples, the count of rising zero crossings equals the frequency in hertz.
int rising_zero_crossings(const std::vector<float>& s) {
  int count = 0;
  for (std::size_t i = 1; i < s.size(); ++i) count += s[i - 1] <= 0.0f && s[i] > 0.0f;
  return count;
}

TEST(SynthOperators, FixedFrequencyAndDetune) {
  Patch fixed = sine_patch();
  fixed.operators[0].fixed = 220.0f;
  // A fixed 220 Hz ignores note 90.
  EXPECT_NEAR(rising_zero_crossings(render_note(fixed, 90, 48000)), 220, 1);
  Patch detuned = sine_patch();
  detuned.operators[0].detune = 1200.0f;
  // A detune of 1200 cents is one octave, which takes 440 Hz to 880 Hz.
  EXPECT_NEAR(rising_zero_crossings(render_note(detuned, 69, 48000)), 880, 1);
}

TEST(SynthOperators, ModulatorIsNotHeardAndRoutesOnlyDownwards) {
  Patch fm;
  fm.operators.resize(2);
  fm.operators[1].fm = 0;
  fm.operators[1].ratio = 2.0f;
  Patch carrier_only = sine_patch();
  const std::vector<float> with_mod = render_note(fm, 69, 2000);
  const std::vector<float> plain = render_note(carrier_only, 69, 2000);
  double diff = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) diff += std::fabs(with_mod[i] - plain[i]);
  EXPECT_GT(diff, 1.0);  // the modulator bends the carrier
  Patch mod_only = fm;
  mod_only.operators[0].level = 0.0f;
  // With the carrier's level at 0, nothing is heard, so the modulator is not mixed into the
  // output.
  for (float s : render_note(mod_only, 69, 500)) ASSERT_EQ(s, 0.0f);  // and is not heard

  Patch upwards;  // operator 0 aims at operator 1: silent and modulates nothing
  upwards.operators.resize(2);
  upwards.operators[0].fm = 1;
  const std::vector<float> up = render_note(upwards, 69, 500);
  const std::vector<float> ref = render_note(carrier_only, 69, 500);
  for (std::size_t i = 0; i < up.size(); ++i) ASSERT_EQ(up[i], ref[i]);
}

TEST(SynthOperators, WaveformsStayInRange) {
  for (Waveform w : {Waveform::Saw, Waveform::Square, Waveform::Triangle, Waveform::Noise}) {
    Patch p = sine_patch();
    p.operators[0].wave = w;
    p.operators[0].env = Adsr{0.0f, 0.0f, 1.0f, 0.3f};
    float peak = 0;
    for (float s : render_note(p, 60, 4800)) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.3f) << static_cast<int>(w);
    EXPECT_LE(peak, 1.0f);
  }
}

// Across the three synths the cap is twice the poly: 16 gives 32, 0 gives 1 and then 2, and the
// 256 cap gives 512.
TEST(SynthVoices, LimitRemovesTheOldest) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch("Init", 16));
  for (int i = 0; i < 40; ++i) synth.note_on(0, 40 + i, 1.0f);
  ASSERT_EQ(synth.voices().size(), 32u);
  // Of notes 40 to 79, the eight oldest are dropped.
  EXPECT_EQ(synth.voices().front().note, 48);  // the 32 newest remain
  EXPECT_EQ(synth.voices().back().note, 79);

  Synth mono(48000.0f);
  mono.add_patch(sine_patch("Init", 0));  // poly 0 acts as poly 1
  for (int i = 0; i < 3; ++i) mono.note_on(0, 60 + i, 1.0f);
  ASSERT_EQ(mono.voices().size(), 2u);
  EXPECT_EQ(mono.voices().front().note, 61);

  Synth wide(48000.0f);  // poly is capped at 256 before the limit is taken
  wide.add_patch(sine_patch("Init", std::uint64_t{1} << 63));
  for (int i = 0; i < 600; ++i) wide.note_on(0, 60, 1.0f);
  EXPECT_EQ(wide.voices().size(), 512u);
}

TEST(SynthVoices, NoteOffMatchesTheNewestUnscheduledVoiceByName) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch("Lead"));
  synth.add_patch(sine_patch("Lead"));  // same name: indistinguishable to note_off
  synth.add_patch(sine_patch("Pad"));
  synth.note_on(0, 60, 1.0f);
  synth.note_on(1, 60, 1.0f);
  // Both "Lead" patches match, so the newest voice (from patch 1) is the one released.
  synth.note_off(0, 60);
  EXPECT_EQ(synth.voices()[0].envs[0].stage, EnvStage::Attack);
  EXPECT_EQ(synth.voices()[1].envs[0].stage, EnvStage::Release);
  // The releasing voice still matches, so the older voice stays in attack.
  synth.note_off(0, 60);  // the releasing voice still matches
  EXPECT_EQ(synth.voices()[0].envs[0].stage, EnvStage::Attack);
  synth.note_off(2, 60);  // another name
  EXPECT_EQ(synth.voices()[0].envs[0].stage, EnvStage::Attack);
  synth.note_off(9, 60);  // no such patch
  // A patch index that does not exist makes note_on return 0.
  EXPECT_EQ(synth.note_on(9, 60, 1.0f), 0u);

  synth.play_note(0, 72, 1.0f, 0.5f);  // scheduled voices never match
  synth.note_off(0, 72);
  EXPECT_EQ(synth.voices().back().envs[0].stage, EnvStage::Attack);
  // play_note's 0.5 s becomes a release at frame 24000, and note_off leaves such voices alone.
  EXPECT_EQ(*synth.voices().back().release_at, 24000u);
}

TEST(SynthVoices, ScheduledReleaseAndRemoval) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch());
  // Release begins on the 481st sample. After the 0.3 s release (14400 frames) the voice is
  // removed.
  synth.play_note(0, 60, 1.0f, 0.01f);  // 480 frames, then 0.3 s of release
  for (int i = 0; i < 480; ++i) synth.render_sample();
  ASSERT_EQ(synth.voices().size(), 1u);
  EXPECT_NE(synth.voices()[0].envs[0].stage, EnvStage::Release);
  synth.render_sample();
  EXPECT_EQ(synth.voices()[0].envs[0].stage, EnvStage::Release);
  for (int i = 0; i < 48000 && !synth.voices().empty(); ++i) synth.render_sample();
  EXPECT_TRUE(synth.voices().empty());
  EXPECT_EQ(synth.render_sample(), 0.0f);
}

TEST(SynthVoices, NoiseSeedAndNoteIds) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch());
  EXPECT_EQ(synth.note_on(0, 60, 2.0f), 1u);
  // The noise seed of the first voice is a fixed constant.
  EXPECT_EQ(synth.voices()[0].noise, 2654435761u);
  // Velocity is clamped to [0, 1], NaN becomes 0, and note ids keep counting up.
  EXPECT_EQ(synth.voices()[0].velocity, 1.0f);  // clamped
  EXPECT_EQ(synth.note_on(0, 60, std::nanf("")), 2u);
  EXPECT_EQ(synth.voices()[1].velocity, 0.0f);
}

TEST(SynthVoices, HugeNotesStayFinite) {
  Synth synth(48000.0f);
  synth.add_patch(sine_patch());
  // The extreme int note numbers must still render finite samples.
  synth.note_on(0, -2147483647 - 1, 1.0f);
  synth.note_on(0, 2147483647, 1.0f);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(std::isfinite(synth.render_sample()));
}

TEST(SynthFilter, CornerFrequency) {
  // The corner is 80 · 2^(7.5 · c), with c at least 0.02 and the result at most 0.45 · rate. For
  // example, c = 0.02 gives 88.76 Hz, and c = 1 at 8 kHz is capped at 3600 Hz. NaN acts like 0.
  EXPECT_NEAR(filter_cutoff_hz(0.0f, 48000.0f), 88.76f, 0.01f);  // clamped to 0.02
  EXPECT_NEAR(filter_cutoff_hz(0.02f, 48000.0f), 80.0f * std::exp2(0.15f), 1e-3f);
  EXPECT_FLOAT_EQ(filter_cutoff_hz(1.0f, 48000.0f), 80.0f * std::exp2(7.5f));
  EXPECT_FLOAT_EQ(filter_cutoff_hz(1.0f, 8000.0f), 3600.0f);  // 0.45 x rate
  EXPECT_NEAR(filter_cutoff_hz(std::nanf(""), 48000.0f), 88.76f, 0.01f);

  // A 2 kHz tone through a filter closed to ~89 Hz is far quieter than without.
  Patch open = sine_patch();
  open.operators[0].fixed = 2000.0f;
  Patch closed = open;
  closed.filter_on = true;
  closed.cutoff = 0.0f;
  auto rms = [](const std::vector<float>& s) {
    double sum = 0;
    // Only the second half is measured, which skips the attack transient.
    for (std::size_t i = s.size() / 2; i < s.size(); ++i) sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(s.size() / 2));
  };
  // The closed filter must leave under 2% of the open level.
  EXPECT_LT(rms(render_note(closed, 60, 9600)), rms(render_note(open, 60, 9600)) * 0.02);
}

}  // namespace
}  // namespace kest::audio
