// Per-frame rendering of the sound-effect mixer, driven through the engine's
// commands and inspected through its state.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "audio/audio_engine.hpp"
#include "audio/sfx_state.hpp"

namespace kest::audio {
namespace {

// These are used to feed non-finite values into every input the mixer takes.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The mix before the final soft clip at the default master gain of 0.5.
float unclip(float out) { return std::atanh(out) / 0.5f; }

// Advances the mixer by the given number of frames and discards their output.
void render(SfxState& s, int frames) {
  for (int i = 0; i < frames; ++i) next_frame(s);
}

TEST(SfxPanning, GainsAcrossTheWidth) {
  const std::array<float, 4> listener{1, 0, 1, 0};
  // Attenuation at distance 9 is 1 / (1 + 0.18 · 9), about 0.382.
  const float att = 1.0f / (1.0f + 0.18f * 9.0f);
  struct Case {
    float x, left, right;
  } cases[] = {
      {-9, att, 0},
      {0, 1.0f / (1.0f + 0.18f * 0.5f) * std::cos(static_cast<float>(M_PI) / 4),
       1.0f / (1.0f + 0.18f * 0.5f) * std::sin(static_cast<float>(M_PI) / 4)},
      {9, 0, att},
  };
  for (const Case& c : cases) {
    const Frame g = spatial_gains(listener, 9.0f, c.x, 0, 0);
    EXPECT_NEAR(g.left, c.left, 1e-6) << c.x;
    EXPECT_NEAR(g.right, c.right, 1e-6) << c.x;
  }
  // A tone at x = 9 plays in the right channel only.
  SfxState s(48000);
  set_tone(s, 0, ToneParams{9, 0, 0, 1, 440, 0.5f, 0.5f, 0.02f});
  float right_peak = 0;
  for (int i = 0; i < 200; ++i) {
    const Frame f = next_frame(s);
    // The left channel must stay silent for all 200 frames, while the right peak must pass 0.05.
    EXPECT_NEAR(f.left, 0.0f, 1e-6);
    right_peak = std::max(right_peak, std::fabs(f.right));
  }
  EXPECT_GT(right_peak, 0.05f);
}

TEST(SfxPanning, TonesFollowTheListenerEffectsDoNot) {
  SfxState tone(48000);
  // With the listener at x = 100, a tone at x = 0 is expected to stay centred, while an effect at
  // x = 0 is heard only on the left.
  set_listener_position(tone, 100, 0, 0);
  set_tone(tone, 0, ToneParams{0, 0, 0, 1, 440, 0.5f, 0, 0});
  SfxState effect(48000);
  set_listener_position(effect, 100, 0, 0);
  play_sfx(effect, SfxWave::Square, 0, 0, 0, 1, 440, 0.5f, 1.0f);  // now far to the left
  for (int i = 0; i < 400; ++i) {
    const Frame t = next_frame(tone);
    EXPECT_NEAR(t.left, t.right, 1e-6);
    const Frame e = next_frame(effect);
    EXPECT_NEAR(e.right, 0.0f, 1e-6);
    // The envelope is 0 at t = 0, so the first effect frame is allowed to be silent.
    if (i > 0) {
      EXPECT_NE(e.left, 0.0f);
    }
  }
}

TEST(SfxBlips, LifetimeAndSeed) {
  SfxState s(48000);
  play_blip(s, SfxWave::Noise, 660, 0.25f, 0.001f);  // raised to 0.01 s
  ASSERT_EQ(s.blips.size(), 1u);
  EXPECT_EQ(s.blips[0].dur, 0.01f);
  // The noise seed is derived from the bits of the frequency, so equal frequencies give equal
  // noise.
  EXPECT_EQ(s.blips[0].seed, std::bit_cast<std::uint32_t>(660.0f) * 0x9E3779B1u + 1u);
  // Heard up to and including the frame after which t >= dur.
  const float dt = 1.0f / 48000.0f;
  int frames = 0;
  // The duration is counted by adding dt in float, the same way the voice clock grows, so the
  // frame count matches the voice's own rounding.
  for (float t = 0; t < 0.01f; t += dt) ++frames;
  render(s, frames - 1);
  EXPECT_EQ(s.blips.size(), 1u);
  const Frame last = next_frame(s);
  // The final frame still sounds, and the voice is removed right after it.
  EXPECT_NE(last.left, 0.0f);
  EXPECT_TRUE(s.blips.empty());
  EXPECT_EQ(next_frame(s).left, 0.0f);
}

TEST(SfxBlips, FullListsDropTheOldest) {
  SfxState s(48000);
  // Lists hold at most 32 blips and 64 effects. The oldest entry is dropped, so the front becomes
  // the second entry played (101 Hz).
  for (int i = 0; i < 33; ++i) play_blip(s, SfxWave::Sine, 100.0f + i, 0.1f, 1);
  ASSERT_EQ(s.blips.size(), 32u);
  EXPECT_EQ(s.blips.front().freq, 101.0f);
  for (int i = 0; i < 65; ++i) play_sfx(s, SfxWave::Sine, 0, 0, 0, 1, 100.0f + i, 0.1f, 1);
  ASSERT_EQ(s.sfx.size(), 64u);
  EXPECT_EQ(s.sfx.front().freq, 101.0f);
}

TEST(SfxVoices, FinishedEffectsAndMorphNotesAreRemoved) {
  SfxState s(48000);
  play_sfx(s, SfxWave::Saw, 1, 0, 0, 1, 300, 0.3f, 0.01f);
  play_morph_note(s, 1, 0, 0, 0, 1, 220, 0.3f, 0.02f, 0.5f);
  play_morph_note(s, 0, 0, 0, 0, 1, 220, 0.3f, 0.5f, 0.0f);
  // At 48 kHz, 0.01 s is 480 frames, so 481 frames pass it; 961 frames in total pass 0.02 s.
  render(s, 481);  // past 0.01 s
  EXPECT_TRUE(s.sfx.empty());
  EXPECT_EQ(s.morphs.size(), 2u);
  render(s, 480);  // past 0.02 s
  ASSERT_EQ(s.morphs.size(), 1u);
  EXPECT_EQ(s.morphs[0].dur, 0.5f);
  // The finished morph note has returned its line. stop_all_sfx then returns the rest.
  EXPECT_EQ(s.free_morph_lines.size(), kMaxMorphs - 1);
  stop_all_sfx(s);
  EXPECT_EQ(s.free_morph_lines.size(), kMaxMorphs);
}

TEST(SfxMorph, LineLengthsAndNoiseFill) {
  struct Case {
    std::uint32_t rate;
    float freq;
    float used;
    std::uint64_t period;
  } cases[] = {{44100, 10, 20, 2205}, {44100, 30000, 19845, 2}, {48000, 440, 440, 109}};
  for (const Case& c : cases) {
    SfxState s(c.rate);
    play_morph_note(s, 0, 0, 0, 0, 1, c.freq, 0.3f, 0.6f, 0);
    EXPECT_EQ(s.morphs[0].freq, c.used) << c.freq;
    EXPECT_EQ(s.morphs[0].period, c.period) << c.freq;
  }
  // Kinds 1 and 3 start with noise, the same for the same frequency; kind 7 plays kind 3.
  SfxState s(48000);
  play_morph_note(s, 1, 0, 0, 0, 1, 330, 0.3f, 0.6f, 0);
  play_morph_note(s, 1, 0, 0, 0, 1, 330, 0.3f, 0.6f, 0);
  play_morph_note(s, 0, 0, 0, 0, 1, 330, 0.3f, 0.6f, 0);
  play_morph_note(s, 7, 0, 0, 0, 1, 330, 0.3f, 0.6f, 0);
  const float* a = s.morph_line(s.morphs[0]);
  const float* b = s.morph_line(s.morphs[1]);
  const float* silent = s.morph_line(s.morphs[2]);
  EXPECT_NE(a[0], 0.0f);
  // Two kind-1 notes at 330 Hz get identical noise lines, while kind 0 starts silent.
  EXPECT_TRUE(std::equal(a, a + s.morphs[0].period, b));
  EXPECT_TRUE(std::all_of(silent, silent + s.morphs[2].period, [](float v) { return v == 0; }));
  // Kind 7 is stored as kind 3.
  EXPECT_EQ(s.morphs[3].kind, 3);
  EXPECT_EQ(s.morphs[0].seed & 1u, 1u);
}

TEST(SfxSamples, HalfRateInterpolationAndStop) {
  SfxState s(48000);
  auto bank = std::make_shared<SampleBank>();
  bank->push_back(
      {std::make_shared<const std::vector<float>>(std::vector<float>{0.0f, 0.8f, 0.4f, 0.2f}),
       24000});
  std::vector<float> ramp(100, 0.1f);
  bank->push_back({std::make_shared<const std::vector<float>>(ramp), 48000});
  s.bank = bank;
  // Voice ids start at 1, because 0 reports failure.
  ASSERT_EQ(play_sample_flat(s, 0, 1.0f, false), 1u);
  // Linear interpolation at positions 0, 0.5, …, 2.5: for example, 1.5 gives (0.8 + 0.4) / 2 =
  // 0.6.
  const float expected[] = {0.0f, 0.4f, 0.8f, 0.6f, 0.4f, 0.3f};
  for (float e : expected) EXPECT_NEAR(unclip(next_frame(s).left), e, 1e-5);
  // Position reached 3 (= n - 1): the voice is gone.
  EXPECT_TRUE(s.samples.empty());

  // 100 samples at the device rate stop after 99 frames; a looping voice restarts.
  play_sample_flat(s, 1, 1.0f, false);
  // One non-looping and one looping voice start from the same 100-sample sample.
  play_sample_flat(s, 1, 1.0f, true);
  render(s, 98);
  EXPECT_EQ(s.samples.size(), 2u);
  render(s, 1);
  ASSERT_EQ(s.samples.size(), 1u);
  EXPECT_TRUE(s.samples[0].looping);
  // The looping voice restarts at position 0 instead of being removed.
  EXPECT_EQ(s.samples[0].position, 0.0);
}

TEST(SfxSamples, IdsAndBoundedIndexes) {
  AudioEngine engine(48000);
  EXPECT_EQ(engine.play_sample_flat(0, 1, false), 0u);  // empty bank
  EXPECT_EQ(engine.add_sample({0.1f, 0.2f, 0.3f}, 0), 0u);
  // add_sample returns the bank index. A rate of 0 is raised to 1, so the three values last 3 s,
  // and 48000 values at 24 kHz last 2 s.
  EXPECT_EQ(engine.add_sample(std::vector<float>(48000, 0.1f), 24000), 1u);
  EXPECT_FLOAT_EQ(engine.sample_duration(1), 2.0f);
  EXPECT_FLOAT_EQ(engine.sample_duration(0), 3.0f);  // rate raised to 1
  // An index outside the bank gives a duration of 0 and a voice id of 0.
  EXPECT_EQ(engine.sample_duration(std::numeric_limits<std::uint64_t>::max()), 0.0f);
  EXPECT_EQ(engine.play_sample(1, 0, 0, 0, 1, 1, false), 1u);
  EXPECT_EQ(engine.play_sample(99, 0, 0, 0, 1, 1, false), 0u);
  EXPECT_EQ(engine.play_sample_flat(1, 1, false), 2u);
  engine.stop_sample_voice(1);
  engine.next_frame();
  // Stopping voice 1 leaves only voice 2 after the next frame.
  EXPECT_EQ(engine.with_state([](SfxState& s) { return s.samples.size(); }), 1u);
}

TEST(SfxTones, SlotsGrowWithinBoundsAndGlide) {
  SfxState s(48000);
  // Setting slot 20 grows the list to 21 slots; the new empty slots are inactive.
  set_tone(s, 20, ToneParams{});
  EXPECT_EQ(s.tones.size(), 21u);
  EXPECT_EQ(s.tones[19].active, 0u);
  // Only indexes below kMaxToneSlots are taken.
  set_tone(s, std::numeric_limits<std::uint64_t>::max(), ToneParams{});  // refused
  set_tone(s, kMaxToneSlots, ToneParams{});
  EXPECT_EQ(s.tones.size(), 21u);
  render(s, 100);
  const float phase = s.tones[20].phase;
  set_tone(s, 20, ToneParams{0, 0, 0, 1, 880, 0.3f, 0.5f, 0.02f});
  // Resetting a live slot keeps its phase. The frequency then glides from the previous 220 Hz
  // toward 880 Hz.
  EXPECT_EQ(s.tones[20].phase, phase);
  EXPECT_EQ(s.tones[20].cur_freq, 220.0f);
  next_frame(s);
  EXPECT_GT(s.tones[20].cur_freq, 220.0f);
  EXPECT_LT(s.tones[20].cur_freq, 880.0f);
}

TEST(SfxBackground, LoopsAtTheLastFrame) {
  SfxState s(48000);
  // Samples are interleaved left/right pairs. The track wraps when it reaches its last frame, so
  // that frame (0.4) is never heard.
  s.bgm = BackgroundTrack{{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f}, 0.0, 48000, 1.0f};
  const float expected[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f};
  for (float e : expected) {
    const Frame f = next_frame(s);
    EXPECT_NEAR(unclip(f.left), e, 1e-5);
    EXPECT_NEAR(unclip(f.right), -e, 1e-5);
  }
  // A track of three values or fewer is not played.
  SfxState t(48000);
  t.bgm = BackgroundTrack{{0.5f, 0.5f, 0.5f}, 0.0, 48000, 1.0f};
  EXPECT_EQ(next_frame(t).left, 0.0f);
}

TEST(SfxEffects, DelaySettings) {
  SfxState s(48000);
  set_delay(s, 5, 2, 2);
  // Five seconds is capped at 2 s · 48000 − 1 samples, and feedback is capped at 0.95.
  EXPECT_EQ(s.delay_samples, 95999u);
  EXPECT_EQ(s.delay_feedback, 0.95f);
  EXPECT_EQ(s.delay_mix, 1.0f);
  set_delay(s, 0, 0.3f, 0.3f);
  EXPECT_EQ(s.delay_samples, 0u);
  // NaN settings turn the delay off.
  set_delay(s, kNan, kNan, kNan);
  EXPECT_EQ(s.delay_samples, 0u);
  EXPECT_EQ(s.delay_feedback, 0.0f);
  // An impulse comes back after the delay time.
  SfxState d(1000);
  // At 1000 Hz, 0.01 s is 10 frames. With mix 1 the echo comes back at the level of the dry
  // impulse.
  set_delay(d, 0.01f, 0, 1);
  d.bgm = BackgroundTrack{std::vector<float>(2000, 0.0f), 0.0, 1000, 1.0f};
  d.bgm->samples[0] = d.bgm->samples[1] = 0.5f;
  std::vector<float> out;
  for (int i = 0; i < 20; ++i) out.push_back(next_frame(d).left);
  EXPECT_NE(out[0], 0.0f);
  EXPECT_EQ(out[9], 0.0f);
  EXPECT_NEAR(out[10], out[0], 1e-6);
}

TEST(SfxEffects, ReverbLengthsByRate) {
  struct Case {
    std::uint32_t rate;
    std::array<std::size_t, 6> lengths;
  } cases[] = {{44100, {1116, 1188, 1277, 1356, 225, 556}},
               {48000, {1214, 1293, 1389, 1475, 244, 605}},
               {1, {1, 1, 1, 1, 1, 1}}};
  for (const Case& c : cases) {
    SfxState s(c.rate);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.combs[i].buffer.size(), c.lengths[i]) << c.rate;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(s.allpasses[i].buffer.size(), c.lengths[4 + i]) << c.rate;
  }
}

TEST(SfxEffects, LowpassOpensSlowlyThenPassesBy) {
  SfxState s(48000);
  set_lowpass(s, 0.2f);
  render(s, 10);
  EXPECT_LT(s.lowpass_current, 1.0f);
  set_lowpass(s, 1.0f);
  int frames = 0;
  while (s.lowpass_current < 0.999f && frames < 100000) {
    next_frame(s);
    ++frames;
  }
  // Opening toward 1 is smoothed over more than a thousand frames.
  EXPECT_GT(frames, 1000);
  const auto state = s.lowpass_state;
  next_frame(s);
  // Once fully open, the filter state no longer changes.
  EXPECT_EQ(s.lowpass_state, state);
}

TEST(SfxOutput, SixteenBitMapping) {
  struct Case {
    float in;
    std::int16_t out;
  } cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16383}, {2.0f, 32767},
               {-2.0f, -32768}, {kNan, 0},       {kInf, 0}};
  for (const Case& c : cases) EXPECT_EQ(to_s16(c.in), c.out) << c.in;
}

TEST(SfxOutput, InterleavingByChannelCount) {
  AudioEngine engine(48000);
  engine.with_state([](SfxState& s) {
    s.bgm = BackgroundTrack{{0.2f, 0.4f, 0.2f, 0.4f, 0.2f, 0.4f}, 0.0, 48000, 1.0f};
  });
  // The buffer is filled with 9 first, which proves every channel past the second is overwritten
  // with 0.
  std::vector<float> six(6 * 4, 9.0f);
  engine.render_f32(six.data(), 4, 6);
  for (int f = 0; f < 4; ++f) {
    // The track's 0.2 and 0.4 leave the 0.5 master gain as 0.1 and 0.2 before tanh.
    EXPECT_NEAR(six[f * 6], std::tanh(0.1f), 1e-6);
    EXPECT_NEAR(six[f * 6 + 1], std::tanh(0.2f), 1e-6);
    for (int c = 2; c < 6; ++c) EXPECT_EQ(six[f * 6 + c], 0.0f);
  }
  std::vector<std::int16_t> mono(4, 7);
  engine.render_s16(mono.data(), 4, 1);
  // A single channel receives the left value.
  EXPECT_EQ(mono[0], to_s16(std::tanh(0.1f)));
  // A constant track gives the same value frame after frame.
  EXPECT_EQ(engine.next_frame().left, engine.next_frame().left);
}

TEST(SfxOutput, SilenceWithoutVoices) {
  SfxState s(48000);
  for (int i = 0; i < 100; ++i) {
    const Frame f = next_frame(s);
    EXPECT_EQ(f.left, 0.0f);
    EXPECT_EQ(f.right, 0.0f);
  }
}

TEST(SfxOutput, NanAndInfinityNeverReachTheMix) {
  SfxState s(48000);
  auto bank = std::make_shared<SampleBank>();
  bank->push_back(
      {std::make_shared<const std::vector<float>>(std::vector<float>{kNan, kInf, 0.5f, kNan}),
       48000});
  s.bank = bank;
  play_sample_flat(s, 0, 1, true);
  set_tone(s, 0, ToneParams{0, 0, 0, 1, 440, kInf, 1, 0});
  play_blip(s, SfxWave::Sine, kNan, 1, 1);
  play_sfx(s, SfxWave::Sine, kNan, 0, 0, 1, 440, 1, 1);
  set_listener(s, kNan, 0, 1, 0);
  set_delay(s, 0.001f, 0.9f, 1);
  set_reverb_mix(s, 1);
  set_lowpass(s, 0.5f);
  for (int i = 0; i < 2000; ++i) {
    const Frame f = next_frame(s);
    // Every non-finite input is expected to be contained, even with feedback, reverb and the
    // low-pass filter active.
    ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right)) << i;
  }
  set_master_volume(s, kNan);
  // A NaN master volume silences the output.
  EXPECT_EQ(next_frame(s).left, 0.0f);
}

TEST(SfxNames, WaveformsAndUiSounds) {
  struct WaveCase {
    const char* name;
    SfxWave wave;
  } waves[] = {{"SQUARE", SfxWave::Square}, {"sq", SfxWave::Square}, {"Sawtooth", SfxWave::Saw},
               {"tri", SfxWave::Triangle},  {"wn", SfxWave::Noise},  {"ns", SfxWave::Noise},
               {" sine", SfxWave::Sine},    {"", SfxWave::Sine},     {"bogus", SfxWave::Sine}};
  // Names match without regard to case and accept short aliases. A name with a leading space, an
  // empty name or an unknown name gives Sine.
  for (const WaveCase& c : waves) EXPECT_EQ(parse_waveform_name(c.name), c.wave) << c.name;

  struct UiCase {
    const char* name;
    std::vector<std::pair<SfxWave, float>> blips;
  } sounds[] = {
      {"hover", {{SfxWave::Sine, 880}}},
      {"Hover", {{SfxWave::Square, 720}}},
      {"error", {{SfxWave::Saw, 180}, {SfxWave::Saw, 140}}},
      {"Error", {{SfxWave::Square, 720}}},
      {"confirm", {{SfxWave::Square, 660}, {SfxWave::Square, 990}}},
      {"tick", {{SfxWave::Square, 1500}}},
      {"toggle", {{SfxWave::Triangle, 520}}},
      {"click", {{SfxWave::Square, 720}}},
  };
  // UI names are case-sensitive; "Hover" and "Error" fall back to the 720 Hz square blip that
  // "click" also plays. A fresh engine for each name keeps the blip lists separate.
  for (const UiCase& c : sounds) {
    AudioEngine engine(48000);
    engine.play_ui_sound(c.name);
    engine.with_state([&](SfxState& s) {
      ASSERT_EQ(s.blips.size(), c.blips.size()) << c.name;
      for (std::size_t i = 0; i < c.blips.size(); ++i) {
        EXPECT_EQ(s.blips[i].wave, c.blips[i].first) << c.name;
        EXPECT_EQ(s.blips[i].freq, c.blips[i].second) << c.name;
      }
    });
  }
}

}  // namespace
}  // namespace kest::audio
