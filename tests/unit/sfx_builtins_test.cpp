// Sound-effect builtins where the golden cases cannot look: what each call
// leaves in the engine (defaults, waveform names, presets, clamped numbers),
// the base-directory lookup of sample files, and a script that makes real
// sound through SDL's disk driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_fixtures.hpp"
#include "audio/audio_output.hpp"
#include "builtins/registry.hpp"
#include "builtins/sfx/sfx_family.hpp"
#include "front/runner.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"
#include "temp_dir.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;
using audio::SfxState;
using audio::SfxWave;

// Sets an environment variable for the scope and restores the old value.
class ScopedEnv {
 public:
  // The previous value is saved only if the variable was set; setenv's third argument 1 overwrites
  // any current value.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset before is unset again instead of being left empty.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; every caller passes a string
  // literal.
  const char* name_;
  // Empty means the variable was unset when the scope began.
  std::optional<std::string> old_;
};

using test_support::TempDir;

// A mono 16-bit WAV file of a sine.
void write_sine_wav(const std::string& path, std::uint32_t rate, double freq, double seconds) {
  // The sample count is rate * seconds truncated, for example 22050 * 0.5 = 11025 samples, at a
  // peak of 20000 out of the 16-bit range.
  std::vector<std::int16_t> s(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * freq * i / rate));
  audio::fixtures::write_file(
      path, audio::fixtures::wav_image(1, 1, rate, 16, audio::fixtures::s16_bytes(s)));
}

// An interpreter with the builtin library on SDL's dummy audio driver.
class SfxBuiltins : public ::testing::Test {
 protected:
  // driver_ is declared before in_, so the driver variable is set before the interpreter is built
  // and restored only after it is destroyed.
  ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
  Interpreter in_{&builtins::library()};

  Value call(std::string_view name, ValueList args = {}) {
    // A failed call is recorded as a test failure and yields unit, so the test goes on to its
    // remaining checks.
    CallResult r = timed_call(in_, name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.flow().message);
    return r.ok() ? r.take_value() : Value::unit();
  }
  audio::AudioEngine& engine() {
    // With no engine, the throw fails the test instead of dereferencing null.
    audio::AudioEngine* e = in_.services.get<builtins::SfxOutput>().engine();
    if (!e) throw std::runtime_error("no audio output on the dummy driver");
    return *e;
  }
  template <class F>
  auto state(F&& f) {
    // with_state runs f on the engine's effect state and returns whatever f returns.
    return engine().with_state(std::forward<F>(f));
  }
  // A one-second bank entry, so voices outlive the checks.
  std::uint64_t add_long_sample() {
    // The bank entry holds sample_rate frames of 0.1 at that rate, one second long.
    return engine().add_sample(std::vector<float>(engine().sample_rate(), 0.1f),
                               engine().sample_rate());
  }
};

Value num(double d) { return Value::number(d); }
Value text(const char* s) { return Value::str(s); }

TEST_F(SfxBuiltins, BlipDefaultsAndWaveformNames) {
  struct Row {
    ValueList args;
    SfxWave wave;
    float freq, amp, dur;
  };
  // Arguments are frequency, duration, waveform and amplitude; text "300" is converted to 300,
  // "SQUARE" and "wn" are accepted, while " saw" with a leading space and the number 3 fall back
  // to Sine, and missing values take the defaults in the first row.
  const std::vector<Row> rows = {
      {{}, SfxWave::Sine, 660, 0.25f, 0.08f},
      {{num(440), num(0.2), text("SQUARE"), num(0.5)}, SfxWave::Square, 440, 0.5f, 0.2f},
      {{text("300"), num(0.1), text("wn")}, SfxWave::Noise, 300, 0.25f, 0.1f},
      {{num(500), num(0.1), text(" saw")}, SfxWave::Sine, 500, 0.25f, 0.1f},
      {{num(500), num(0.1), num(3)}, SfxWave::Sine, 500, 0.25f, 0.1f},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(call("audio_blip", row.args).is(ValueKind::Unit));
    // back() is the voice this call added, since voices from earlier rows remain.
    const audio::BlipVoice b = state([](SfxState& s) { return s.blips.back(); });
    EXPECT_EQ(b.wave, row.wave);
    EXPECT_FLOAT_EQ(b.freq, row.freq);
    EXPECT_FLOAT_EQ(b.amp, row.amp);
    EXPECT_FLOAT_EQ(b.dur, row.dur);
  }
}

TEST_F(SfxBuiltins, UiSoundNamesAreExact) {
  struct Row {
    ValueList args;
    std::vector<std::pair<SfxWave, float>> blips;
  };
  // Only exact lowercase names are recognised; "Hover", "Error" and a call with no name all give
  // the single Square blip at 720.
  const std::vector<Row> rows = {
      {{text("hover")}, {{SfxWave::Sine, 880}}},
      {{text("Hover")}, {{SfxWave::Square, 720}}},
      {{text("error")}, {{SfxWave::Saw, 180}, {SfxWave::Saw, 140}}},
      {{text("Error")}, {{SfxWave::Square, 720}}},
      {{text("confirm")}, {{SfxWave::Square, 660}, {SfxWave::Square, 990}}},
      {{}, {{SfxWave::Square, 720}}},
  };
  for (const Row& row : rows) {
    // Clearing first means only blips added by this call are counted.
    state([](SfxState& s) { s.blips.clear(); });
    call("ui_sound", row.args);
    const std::vector<audio::BlipVoice> blips = state([](SfxState& s) { return s.blips; });
    ASSERT_EQ(blips.size(), row.blips.size());
    for (std::size_t i = 0; i < blips.size(); ++i) {
      EXPECT_EQ(blips[i].wave, row.blips[i].first);
      EXPECT_FLOAT_EQ(blips[i].freq, row.blips[i].second);
    }
  }
}

TEST_F(SfxBuiltins, EffectVoiceAndMorphNoteArguments) {
  call("audio_sfx");
  const audio::SfxVoice v = state([](SfxState& s) { return s.sfx.back(); });
  EXPECT_EQ(v.wave, SfxWave::Sine);
  EXPECT_FLOAT_EQ(v.wobble, 1.0f);
  EXPECT_FLOAT_EQ(v.freq, 440.0f);
  EXPECT_FLOAT_EQ(v.amp, 0.3f);
  EXPECT_FLOAT_EQ(v.dur, 0.15f);
  // Position 2 sets z, position 4 the frequency and position 7 the waveform, here "tri".
  call("audio_sfx", {num(1), num(2), num(3), num(0.5), num(200), num(0.1), num(0.3), text("tri")});
  const audio::SfxVoice w = state([](SfxState& s) { return s.sfx.back(); });
  EXPECT_EQ(w.wave, SfxWave::Triangle);
  EXPECT_FLOAT_EQ(w.z, 3.0f);
  EXPECT_FLOAT_EQ(w.freq, 200.0f);

  // The kind (position 7) is limited to 0..3 and truncated; NaN gives 0.
  const std::vector<std::pair<double, int>> kinds = {
      {7, 3}, {2.9, 2}, {-2, 0}, {std::nan(""), 0}, {1, 1}};
  for (auto [given, kind] : kinds) {
    call("morph_note", {num(0), num(0), num(0), num(1), num(330), num(0.3), num(0.6), num(given)});
    EXPECT_EQ(state([](SfxState& s) { return s.morphs.back().kind; }), kind) << given;
  }
}

TEST_F(SfxBuiltins, ToneSlots) {
  // Slot 20 grows the table to 21 entries with slot 19 inactive; amplitude and vibrato depth take
  // defaults because only six arguments are given.
  call("audio_tone", {num(20), num(1), num(0), num(0), num(1), num(330)});
  state([](SfxState& s) {
    ASSERT_EQ(s.tones.size(), 21u);
    EXPECT_EQ(s.tones[19].active, 0u);
    EXPECT_EQ(s.tones[20].active, 1u);
    EXPECT_FLOAT_EQ(s.tones[20].freq, 330.0f);
    EXPECT_FLOAT_EQ(s.tones[20].amp, 0.15f);
    EXPECT_FLOAT_EQ(s.tones[20].vib_depth, 0.02f);
  });
  // A huge slot is refused without growing the table; a negative one is slot 0.
  EXPECT_TRUE(call("audio_tone", {num(1e19)}).is(ValueKind::Unit));
  call("audio_tone", {num(-5)});
  state([](SfxState& s) {
    EXPECT_EQ(s.tones.size(), 21u);
    EXPECT_EQ(s.tones[0].active, 1u);
    EXPECT_FLOAT_EQ(s.tones[0].freq, 220.0f);
  });
}

TEST_F(SfxBuiltins, SampleVoicesAndTheirIds) {
  // The bank is empty before this, so the entry is index 0 and the plays below can refer to it.
  const std::uint64_t index = add_long_sample();
  // All seven positions are read; the loop flag is position 6.
  EXPECT_EQ(call("audio_sample_play", {num(static_cast<double>(index)), num(1), num(2), num(3),
                                       num(1), num(0.5), num(0.6)})
                .num(),
            1);
  EXPECT_EQ(
      call("audio_sample_play", {num(0), num(0), num(0), num(0), num(1), num(1), num(0.5)}).num(),
      2);
  // A bank index with no entry returns id 0 and adds no voice, so the next play gets id 3.
  EXPECT_EQ(call("audio_sample_play", {num(9)}).num(), 0);  // past the bank
  EXPECT_EQ(call("audio_sample_play_flat", {num(0), num(2), num(1)}).num(), 3);
  state([](SfxState& s) {
    // Three voices, because the play past the bank added none; a loop flag of 0.6 counts as
    // looping while 0.5 does not.
    ASSERT_EQ(s.samples.size(), 3u);
    EXPECT_FLOAT_EQ(s.samples[0].z, 3.0f);
    EXPECT_FLOAT_EQ(s.samples[0].gain, 0.5f);
    EXPECT_TRUE(s.samples[0].looping);
    EXPECT_TRUE(s.samples[0].spatial);
    EXPECT_FALSE(s.samples[1].looping);
    EXPECT_TRUE(s.samples[2].looping);
    EXPECT_FALSE(s.samples[2].spatial);
  });
  // The bank entry is one second; index 1 has no entry and reports 0.
  EXPECT_DOUBLE_EQ(call("audio_sample_duration", {num(0)}).num(), 1.0);
  EXPECT_EQ(call("audio_sample_duration", {num(1)}).num(), 0);

  // Stop ids are clamped to 0..4294967295: -1 stops voice 0, 1e12 the last id.
  state([](SfxState& s) {
    s.samples.clear();
    s.next_sample_id = 4294967295u;
  });
  EXPECT_EQ(call("audio_sample_play_flat").num(), 4294967295.0);
  EXPECT_EQ(call("audio_sample_play_flat").num(), 0);  // the counter wrapped
  EXPECT_EQ(call("audio_sample_play_flat").num(), 1);
  // -1 is clamped to id 0 and 1e12 to 4294967295, so only voice 1 remains active.
  call("audio_sample_stop", {num(-1)});
  call("audio_sample_stop", {num(1e12)});
  state([](SfxState& s) {
    for (const audio::SampleVoice& v : s.samples) EXPECT_EQ(v.active, v.id == 1) << v.id;
  });
}

TEST_F(SfxBuiltins, SettingsAndStopAll) {
  // Expected results: master gain 0.7 by default; delay 5 clamped to two seconds less one frame,
  // feedback to 0.95 and mix to 1; reverb mix 0.3 by default; lowpass -1 raised to 0.
  call("audio_volume");
  call("audio_fx_delay", {num(5), num(2), num(2)});
  call("audio_fx_reverb");
  call("audio_fx_lowpass", {num(-1)});
  call("audio_listener", {num(0), num(1), num(0.5), num(0.25)});
  const std::uint32_t rate = engine().sample_rate();
  state([rate](SfxState& s) {
    EXPECT_FLOAT_EQ(s.master_gain, 0.7f);
    EXPECT_EQ(s.delay_samples, 2u * rate - 1);
    EXPECT_FLOAT_EQ(s.delay_feedback, 0.95f);
    EXPECT_FLOAT_EQ(s.delay_mix, 1.0f);
    EXPECT_FLOAT_EQ(s.reverb_mix, 0.3f);
    EXPECT_FLOAT_EQ(s.lowpass_target, 0.0f);
    EXPECT_EQ(s.listener, (std::array<float, 4>{0, 1, 0.5f, 0.25f}));
  });
  // A delay of 0 gives zero delay samples.
  call("audio_fx_delay", {num(0)});
  EXPECT_EQ(state([](SfxState& s) { return s.delay_samples; }), 0u);

  add_long_sample();
  call("audio_tone");
  call("audio_blip", {num(660), num(1)});
  call("audio_sfx", {num(0), num(0), num(0), num(1), num(440), num(0.3), num(1)});
  call("morph_note");
  call("audio_sample_play_flat", {num(0), num(1), num(1)});
  // Stopping clears effect, morph and sample voices but, as checked below, keeps blips and tones.
  call("audio_stop_sfx");
  state([](SfxState& s) {
    EXPECT_TRUE(s.sfx.empty());
    EXPECT_TRUE(s.morphs.empty());
    EXPECT_TRUE(s.samples.empty());
    EXPECT_FALSE(s.blips.empty());
    EXPECT_EQ(s.tones[0].active, 1u);
  });
}

TEST_F(SfxBuiltins, BgmWithoutATextNameTouchesNothing) {
  // Without a text name the call returns unit before any audio output is made, so no SfxOutput
  // service exists afterwards.
  EXPECT_TRUE(call("audio_bgm", {num(5), text("not a gain")}).is(ValueKind::Unit));
  EXPECT_TRUE(call("BGM").is(ValueKind::Unit));
  EXPECT_EQ(in_.services.find<builtins::SfxOutput>(), nullptr);
  // With a text name, the gain is converted, and that conversion error becomes the call's flow
  // message.
  const CallResult r = timed_call(in_, "audio_bgm", {text("x.wav"), text("loud")});
  ASSERT_TRUE(r.is_flow());
  EXPECT_EQ(r.flow().message, "cannot convert 'loud' to number");
}

TEST_F(SfxBuiltins, ConversionFailuresComeFirst) {
  // The conversion error comes before any voice is queued, so the blip list stays empty.
  const CallResult r = timed_call(in_, "audio_blip", {num(440), text("long")});
  ASSERT_TRUE(r.is_flow());
  EXPECT_EQ(r.flow().message, "cannot convert 'long' to number");
  EXPECT_TRUE(state([](SfxState& s) { return s.blips.empty(); }));
  // A list where a number is expected also fails, and tone slot 3 must stay inactive.
  const CallResult t = timed_call(in_, "audio_tone", {num(3), Value::list(ValueList{})});
  ASSERT_TRUE(t.is_flow());
  EXPECT_EQ(state([](SfxState& s) { return s.tones[3].active; }), 0u);
}

TEST_F(SfxBuiltins, SampleFilesFallBackToTheBaseDirectory) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  write_sine_wav(dir / "sub/a.wav", 22050, 500, 0.5);
  write_sine_wav(dir / "b.wav", 22050, 500, 0.2);
  in_.base_dir = dir / "sub";
  // The relative name is found under base_dir and gets bank index 0.
  EXPECT_EQ(call("audio_sample_load", {text("a.wav")}).num(), 0);
  // A name that exists as given is used as it is.
  EXPECT_EQ(call("audio_sample_load", {text((dir / "b.wav").c_str())}).num(), 1);
  // 0.2 s at 22050 Hz is 4410 frames, so the duration reads back as 0.2.
  EXPECT_FLOAT_EQ(static_cast<float>(call("audio_sample_duration", {num(1)}).num()), 0.2f);
  ::testing::internal::CaptureStderr();
  // A missing file returns -1 and prints the path after joining with base_dir, together with the
  // OS error.
  EXPECT_EQ(call("audio_sample_load", {text("missing.wav")}).num(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio_sample_load failed (missing.wav): " + (dir / "sub/missing.wav") +
                ": No such file or directory (os error 2)\n");
  // A relative name is joined to base_dir, an absolute one is kept, and without base_dir the name
  // is returned unchanged.
  EXPECT_EQ(builtins::resolve_script_path(in_, "missing.wav"), dir / "sub/missing.wav");
  EXPECT_EQ(builtins::resolve_script_path(in_, "/abs/missing.wav"), "/abs/missing.wav");
  in_.base_dir.reset();
  EXPECT_EQ(builtins::resolve_script_path(in_, "missing.wav"), "missing.wav");
}

// The output's frames as read back from SDL's disk driver: the left channel.
std::vector<float> read_left_channel(const std::string& file, const audio::StreamConfig& config) {
  std::ifstream in(file, std::ios::binary);
  // The whole file is read; frames are interleaved, so stepping by the channel count picks the
  // left sample of each frame.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  const std::size_t stride = config.channels;
  std::vector<float> left;
  if (config.format == audio::DeviceSampleFormat::F32) {
    const auto* f = reinterpret_cast<const float*>(bytes.data());
    // i + stride <= count drops a trailing partial frame; stereo F32 in 16 bytes is four floats
    // and gives two left samples.
    for (std::size_t i = 0; i + stride <= bytes.size() / 4; i += stride) left.push_back(f[i]);
  } else {
    const auto* s = reinterpret_cast<const std::int16_t*>(bytes.data());
    for (std::size_t i = 0; i + stride <= bytes.size() / 2; i += stride)
      left.push_back(s[i] / 32767.0f);
  }
  return left;
}

struct Segment {
  std::size_t begin, end;  // frames
};

// Runs of sound separated by at least `gap` silent frames.
std::vector<Segment> sounding_segments(const std::vector<float>& left, std::size_t gap) {
  std::vector<Segment> out;
  // quiet starts at gap so the first sound opens a segment; a silence shorter than gap, for
  // example under 2400 frames at 48000 Hz with gap = rate / 20, keeps the current segment going.
  std::size_t quiet = gap;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) > 1e-7f) {
      if (quiet >= gap) out.push_back({i, i + 1});
      out.back().end = i + 1;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

// The fundamental of a segment: the first lag (50 Hz .. 2 kHz) whose
// normalised autocorrelation peaks above 0.8, over 0.1 s after its onset.
double segment_pitch(const std::vector<float>& left, Segment s, std::uint32_t rate) {
  // The window starts rate / 50 frames (20 ms) after onset and spans rate / 10 frames (0.1 s).
  const std::size_t start = s.begin + rate / 50;
  const std::size_t len = rate / 10;
  auto corr = [&](std::size_t lag) {
    double xy = 0, xx = 0, yy = 0;
    // The window also stops at the segment end, so short segments are measured over fewer frames.
    for (std::size_t i = start; i < start + len && i + lag < s.end; ++i) {
      xy += left[i] * left[i + lag];
      xx += left[i] * left[i];
      yy += left[i + lag] * left[i + lag];
    }
    // A silent window on either side gives correlation 0 instead of dividing by zero.
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  };
  // Lags run from rate / 2000 (2 kHz) up to rate / 50 (50 Hz); the first local peak above 0.8
  // wins, so for 440 Hz at 48000 Hz lag 109 gives about 440.4 Hz, and 0 means no peak was found.
  for (std::size_t lag = rate / 2000; lag <= rate / 50; ++lag) {
    const double c = corr(lag);
    if (c > 0.8 && c >= corr(lag - 1) && c >= corr(lag + 1))
      return static_cast<double>(rate) / static_cast<double>(lag);
  }
  return 0;
}

TEST(SfxScriptOnDisk, BlipSampleAndMorphNoteReachTheDevice) {
  TempDir dir;
  // SDL's disk driver writes the device output to the file named by SDL_DISKAUDIOFILE.
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  // The stream's layout, from a short-lived output of the same driver.
  audio::StreamConfig config;
  {
    // The probe output is opened and closed inside this block, so its scratch file setting ends
    // before the real output file is set.
    ScopedEnv scratch("SDL_DISKAUDIOFILE", dir / "probe.raw");
    audio::Outcome<audio::AudioOutput> out = audio::open_audio_output();
    ASSERT_TRUE(out) << out.error;
    config = out.value->stream.config();
  }
  // The sample is written at the device rate, so it plays at 1000 Hz without resampling.
  write_sine_wav(dir / "tone.wav", config.sample_rate, 1000, 0.25);
  ScopedEnv file("SDL_DISKAUDIOFILE", dir / "out.raw");
  // tone.wav is found through the base directory.
  const std::string script = R"(bind start = do {
  bind s = audio_sample_load("tone.wav")
  sleep_ms(50)
  audio_blip(440, 0.25, "sine", 0.8)
  sleep_ms(450)
  println(s, " ", audio_sample_play_flat(s))
  sleep_ms(450)
  morph_note(0, 0, 0, 1, 220, 0.8, 0.3, 1)
  sleep_ms(450)
})";
  ::testing::internal::CaptureStdout();
  // The script runs with dir as its base directory; an empty report means it succeeded, and "0 1"
  // is bank index 0 followed by play id 1.
  const std::optional<std::string> report = run_embedded_script(script, dir.str());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0 1\n");
  ASSERT_FALSE(report) << *report;

  const std::vector<float> left = read_left_channel(dir / "out.raw", config);
  // The 450 ms sleeps are much longer than the 50 ms gap, so the blip, the sample and the morph
  // note form three separate segments, in that order.
  const std::vector<Segment> segments = sounding_segments(left, config.sample_rate / 20);
  ASSERT_EQ(segments.size(), 3u);
  // Each pitch must be within 3% of 440, 1000 and 220 Hz respectively.
  EXPECT_NEAR(segment_pitch(left, segments[0], config.sample_rate), 440.0, 440.0 * 0.03);
  EXPECT_NEAR(segment_pitch(left, segments[1], config.sample_rate), 1000.0, 1000.0 * 0.03);
  EXPECT_NEAR(segment_pitch(left, segments[2], config.sample_rate), 220.0, 220.0 * 0.03);
}

}  // namespace
}  // namespace kest
