// Analysis builtins where golden cases cannot reach: tracks long enough for a
// tempo, the spectrum of a track at the music position, and the microphone on
// SDL's disk driver (input from a file written here) and without a device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"
#include "temp_dir.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// A mono 16-bit WAV at 44100 Hz.
void write_wav(const std::string& path, const std::vector<float>& samples) {
  // Samples are clamped to [-1, 1], scaled by 32767 and rounded, then stored low byte first; 0.5
  // becomes 16384.
  std::string data;
  for (float f : samples) {
    const auto s = static_cast<std::int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767));
    data.push_back(static_cast<char>(s & 0xFF));
    data.push_back(static_cast<char>((s >> 8) & 0xFF));
  }
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  const std::uint32_t rate = 44100;
  // The 44-byte header holds the RIFF size (36 plus the data) and a 16-byte fmt chunk. That chunk
  // gives PCM code 1, one channel, the rate, rate × 2 bytes per second, 2 bytes per frame and 16
  // bits, and the data chunk follows.
  std::ofstream(path, std::ios::binary)
      << "RIFF" + le(36 + static_cast<std::uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) +
             le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
             le(static_cast<std::uint32_t>(data.size()), 4) + data;
}

// Produces n samples of a sine at hz, assuming a 44100 Hz rate.
std::vector<float> sine(double hz, std::size_t n, double amplitude = 0.5) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 44100));
  }
  return s;
}

CallResult call(Interpreter& in, std::string_view name, ValueList args = {}) {
  return timed_call(in, name, std::move(args));
}

// A failed or non-numeric result records a failure and yields NaN, which no EXPECT_EQ can match.
double number_of(CallResult r) {
  EXPECT_TRUE(r.ok());
  return r.ok() && r.value().is_number() ? r.value().num() : std::nan("");
}

// Items that are not numbers become NaN; a failed call records the failure and gives an empty
// list.
std::vector<double> numbers_of(CallResult r) {
  std::vector<double> out;
  EXPECT_TRUE(r.ok() && r.value().is_list());
  if (!r.ok() || !r.value().is_list()) return out;
  for (const Value& v : r.value().items()) out.push_back(v.is_number() ? v.num() : std::nan(""));
  return out;
}

// Returns ? on failure, so the comparison that follows fails too.
std::string text_of(CallResult r) {
  EXPECT_TRUE(r.ok() && r.value().is_str());
  return r.ok() && r.value().is_str() ? std::string(r.value().text()) : std::string("?");
}

// A track argument is a plain number holding the index music_load returned.
Value track(double index) { return Value::number(index); }

// Sets an environment variable for the object's lifetime and unsets it on destruction. name_ is
// kept only as a pointer, so the name must outlive the object, as string literals do.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~Env() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(AnalysisBuiltinsTracks, TempoOnsetsGridAndKey) {
  TempDir dir;
  // Track 0 is 27136 samples of silence; track 1 is 600 samples, too short to have a tempo.
  write_wav(dir / "silence.wav", std::vector<float>(27136, 0.0f));
  write_wav(dir / "short.wav", std::vector<float>(600, 0.1f));
  std::vector<float> clicks(44100 * 6, 0.0f);
  // A click every 22050 samples, half a second, is 120 beats a minute, and 6 s hold 12 clicks.
  for (std::size_t start = 0; start < clicks.size(); start += 22050) {
    // Each click is 1323 samples (30 ms) of a 1000 Hz tone at 0.8, decaying with a 5 ms time
    // constant.
    for (std::size_t j = 0; j < 1323; ++j) {
      const double t = static_cast<double>(j) / 44100;
      clicks[start + j] =
          static_cast<float>(0.8 * std::exp(-t / 0.005) * std::sin(2 * M_PI * 1000 * t));
    }
  }
  write_wav(dir / "clicks.wav", clicks);

  Interpreter in(&builtins::library());
  EXPECT_EQ(number_of(call(in, "music_bpm")), 0);  // no track yet
  EXPECT_EQ(text_of(call(in, "music_key")), "");
  for (const char* name : {"silence.wav", "short.wav", "clicks.wav"}) {
    // Loads are numbered in order: silence 0, short 1, clicks 2.
    ASSERT_GE(number_of(call(in, "music_load", {Value::str(dir / name)})), 0) << name;
  }

  // The expected values are float literals widened to double, to match results computed in float.
  EXPECT_EQ(number_of(call(in, "music_bpm", {track(0)})), static_cast<double>(103.4f));
  EXPECT_TRUE(numbers_of(call(in, "music_onsets", {track(0)})).empty());
  EXPECT_EQ(text_of(call(in, "music_key", {track(0)})), "C major");
  EXPECT_EQ(numbers_of(call(in, "music_beat_grid", {track(0)})),
            (std::vector<double>{0.0, static_cast<double>(0.58f)}));

  EXPECT_EQ(number_of(call(in, "music_bpm", {track(1)})), 0);
  EXPECT_TRUE(numbers_of(call(in, "music_onsets", {track(1)})).empty());
  EXPECT_TRUE(numbers_of(call(in, "music_beat_grid", {track(1)})).empty());
  EXPECT_EQ(text_of(call(in, "music_key", {track(1)})), "C major");

  // The clicks give a tempo near 120: 120.2.
  EXPECT_EQ(number_of(call(in, "music_bpm", {track(2)})), static_cast<double>(120.2f));
  const std::vector<double> onsets = numbers_of(call(in, "music_onsets", {track(2)}));
  // There are 11 onsets for 12 clicks, and the first is near 0.5 s, so the click at time 0 is not
  // among them.
  ASSERT_EQ(onsets.size(), 11u);
  EXPECT_NEAR(onsets[0], 0.4876, 1e-4);
  // The track index may be a string, as long as it converts to a number.
  const std::vector<double> grid = numbers_of(call(in, "music_beat_grid", {Value::str("2")}));
  ASSERT_FALSE(grid.empty());
  EXPECT_EQ(grid[0], static_cast<double>(0.488f));

  // Indices that name nothing; NaN names track 0.
  for (double bad : {-1.0, 3.0, -1e30, 1e300}) {
    EXPECT_EQ(number_of(call(in, "music_bpm", {track(bad)})), 0) << bad;
    EXPECT_TRUE(numbers_of(call(in, "music_beat_grid", {track(bad)})).empty());
  }
  EXPECT_EQ(number_of(call(in, "music_bpm", {track(NAN)})), static_cast<double>(103.4f));
  CallResult bad = call(in, "music_onsets", {Value::str("x")});
  ASSERT_TRUE(bad.is_flow());
  // A string that does not convert gives an error flow with this message, not a fallback value.
  EXPECT_EQ(bad.flow().message, "cannot convert 'x' to number");
}

TEST(AnalysisBuiltinsSpectrum, TrackAtTheMusicPosition) {
  TempDir dir;
  // 100 × 44100 / 2048 ≈ 2153.32 Hz puts the tone exactly on bin 100 of a 2048-point transform,
  // and fft_dominant_freq returns that frequency unrounded.
  const double bin100 = 100 * 44100.0 / 2048;
  write_wav(dir / "tone.wav", sine(bin100, 4096));
  write_wav(dir / "tiny.wav", sine(bin100, 64));
  write_wav(dir / "just.wav", sine(bin100 * 2, 65));
  Interpreter in(&builtins::library());
  for (const char* name : {"tone.wav", "tiny.wav", "just.wav"}) {
    ASSERT_GE(number_of(call(in, "music_load", {Value::str(dir / name)})), 0);
  }
  // No engine open: position 0. 64 samples are too few to push.
  EXPECT_EQ(numbers_of(call(in, "music_fft", {track(1)})), std::vector<double>(16, 0.0));
  EXPECT_EQ(number_of(call(in, "fft_rms")), 0);
  // An index that names nothing still gives the requested number of bands, all zero.
  EXPECT_EQ(numbers_of(call(in, "music_fft", {track(-1), Value::number(4)})),
            std::vector<double>(4, 0.0));
  // With no arguments, music_fft reads track 0 and returns 16 bands.
  const std::vector<double> bands = numbers_of(call(in, "music_fft"));
  ASSERT_EQ(bands.size(), 16u);
  // One push: 18 % of the magnitude 0.25 of a sine of amplitude 0.5.
  EXPECT_NEAR(*std::max_element(bands.begin(), bands.end()), 0.045, 2e-3);
  EXPECT_NEAR(number_of(call(in, "fft_dominant_freq")), 2153.3203125, 1e-9);
  // music_fft leaves the stored copy of the bands alone; fft_bands replaces it.
  EXPECT_EQ(numbers_of(call(in, "fft_bands", {Value::number(3)})).size(), 3u);
  // 65 samples are enough.
  call(in, "music_fft", {track(2), Value::number(0)});
  // fft_rms reads the shared spectrum, so a nonzero value shows the 65-sample track was pushed
  // even though 0 bands were asked for.
  EXPECT_GT(number_of(call(in, "fft_rms")), 0);
  // Band counts: negative and NaN give none; huge counts are bounded.
  EXPECT_TRUE(numbers_of(call(in, "fft_bands", {Value::number(-5)})).empty());
  EXPECT_TRUE(numbers_of(call(in, "mic_fft", {Value::number(NAN)})).empty());
  // A request for 1e300 bands is cut to 65536.
  EXPECT_EQ(numbers_of(call(in, "fft_bands", {Value::number(1e300)})).size(), 65536u);
}

TEST(AnalysisBuiltinsSpectrum, MusicPositionPastTheEndPushesNothing) {
  TempDir dir;
  write_wav(dir / "tone.wav", sine(1000, 4096));
  // The dummy driver lets the engine open, so play, pause and seek can move the music position.
  Env driver("SDL_AUDIODRIVER", "dummy");
  Interpreter in(&builtins::library());
  ASSERT_EQ(number_of(call(in, "music_load", {Value::str(dir / "tone.wav")})), 0);
  call(in, "music_play", {track(0)});
  call(in, "music_pause");
  call(in, "music_seek", {Value::number(4080.0 / 44100)});  // 16 samples before the end
  call(in, "music_fft");
  // Only 16 samples remain, fewer than a push needs, so fft_rms stays 0.
  EXPECT_EQ(number_of(call(in, "fft_rms")), 0);
  call(in, "music_seek", {Value::number(1e30)});  // the sample position saturates
  call(in, "music_fft");
  EXPECT_EQ(number_of(call(in, "fft_rms")), 0);
  // 0.01 s is sample 441, well inside the tone, whose RMS is 0.5 / √2 ≈ 0.354.
  call(in, "music_seek", {Value::number(0.01)});
  call(in, "music_fft");
  EXPECT_GT(number_of(call(in, "fft_rms")), 0.3);
}

// Writes interleaved stereo f32 frames for the disk driver's input.
void write_input(const std::string& path, std::size_t frames, float (*left)(std::size_t),
                 float (*right)(std::size_t)) {
  std::vector<float> data;
  for (std::size_t i = 0; i < frames; ++i) {
    data.push_back(left(i));
    data.push_back(right(i));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()),
             static_cast<std::streamsize>(data.size() * sizeof(float)));
}

// Waits until the ring is full: a capture then records 8192 samples.
bool wait_for_full_ring(Interpreter& in) {
  // Polls up to 1000 times, 10 ms apart, about 10 s in all; each capture is cleared at once, so
  // the next one counts only what arrived since.
  for (int i = 0; i < 1000; ++i) {
    const double length = number_of(call(in, "mic_capture"));
    call(in, "mic_clear");
    if (length == 8192) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

float tone220(std::size_t i) {
  return static_cast<float>(0.5 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / 44100));
}

TEST(AnalysisBuiltinsMic, DiskInputPitchLevelsAndSpectrum) {
  TempDir dir;
  // 8 s of the same 220 Hz tone at amplitude 0.5 on both channels.
  write_input(dir / "in.raw", 44100 * 8, tone220, tone220);
  Env driver("SDL_AUDIODRIVER", "disk");
  Env input("SDL_DISKAUDIOFILEIN", dir / "in.raw");
  Interpreter in(&builtins::library());
  // mic_open returns 1 on success.
  EXPECT_EQ(number_of(call(in, "mic_open")), 1);
  ASSERT_TRUE(wait_for_full_ring(in));
  EXPECT_NEAR(number_of(call(in, "music_mic_pitch")), 220, 0.1);
  EXPECT_NEAR(number_of(call(in, "mic_peak")), 0.5, 1e-3);
  EXPECT_NEAR(number_of(call(in, "mic_rms")), 0.5 / std::sqrt(2.0), 1e-2);  // one buffer
  EXPECT_EQ(numbers_of(call(in, "mic_fft")).size(), 8u);
  // The newest 2048 of the ring are analysed: 220 Hz falls in bin 10.
  EXPECT_NEAR(number_of(call(in, "fft_dominant_freq")), 10 * 44100.0 / 2048, 1e-3);
  EXPECT_NEAR(number_of(call(in, "fft_rms")), 0.5 / std::sqrt(2.0), 5e-3);
  double length = 0;
  // Each capture adds 8192 samples, and twelve would make 98304, so the count stops at its cap of
  // 96000; one more capture leaves it there.
  for (int i = 0; i < 12; ++i) length = number_of(call(in, "mic_capture"));
  EXPECT_EQ(length, 96000);
  EXPECT_EQ(number_of(call(in, "mic_capture")), 96000);
  EXPECT_EQ(number_of(call(in, "mic_clear")), 0);
  // A 64-hex-digit golden value derived from the captured samples.
  EXPECT_EQ(text_of(call(in, "mic_seed")),
            "1007a802945ed6299f5e09f6ddfcfdf14582981938e223c962caaeaddccf76e9");
}

TEST(AnalysisBuiltinsMic, DiskInputOppositeChannels) {
  TempDir dir;
  // The left channel is a constant 0.5 and the right a constant -0.5.
  write_input(
      dir / "in.raw", 44100 * 8, [](std::size_t) { return 0.5f; },
      [](std::size_t) { return -0.5f; });
  Env driver("SDL_AUDIODRIVER", "disk");
  Env input("SDL_DISKAUDIOFILEIN", dir / "in.raw");
  Interpreter in(&builtins::library());
  EXPECT_EQ(number_of(call(in, "mic_open")), 1);
  ASSERT_TRUE(wait_for_full_ring(in));
  EXPECT_EQ(number_of(call(in, "mic_peak")), 0.5);
  // Peak and RMS read 0.5 while the ring holds zeros, so the levels are measured on the channels
  // before they are combined into the mono ring.
  EXPECT_EQ(number_of(call(in, "mic_rms")), 0.5);
  EXPECT_EQ(number_of(call(in, "music_mic_pitch")), 0);  // a ring of zeros has no pitch
  EXPECT_EQ(number_of(call(in, "mic_capture")), 8192);
  // 8192 zero samples: the label followed by 32768 zero bytes.
  EXPECT_EQ(text_of(call(in, "mic_seed")),
            "37af95b8af4d9e690cc3ea2ebb5f119198355b1f7cf2937ab8c6736411e63dc9");
}

TEST(AnalysisBuiltinsMic, FailedOpenIsReportedAndLeavesNoCapture) {
  TempDir dir;
  Interpreter in(&builtins::library());
  {
    // The first capture runs in this scope, and its Env objects unset both variables at the
    // closing brace.
    Env driver("SDL_AUDIODRIVER", "disk");
    Env input("SDL_DISKAUDIOFILEIN", dir / "in.raw");
    write_input(dir / "in.raw", 44100 * 8, tone220, tone220);
    EXPECT_EQ(number_of(call(in, "mic_open")), 1);
    ASSERT_TRUE(wait_for_full_ring(in));
  }
  // With no usable driver, the next open fails.
  Env driver("SDL_AUDIODRIVER", "no-such-driver");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(number_of(call(in, "mic_open")), 0);  // the working capture is closed first
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "mic_open failed: no default audio input device\n");
  // After the failed open every level reads 0, so nothing from the earlier capture survives.
  EXPECT_EQ(number_of(call(in, "mic_peak")), 0);
  EXPECT_EQ(number_of(call(in, "mic_rms")), 0);
  EXPECT_EQ(number_of(call(in, "music_mic_pitch")), 0);
  EXPECT_EQ(number_of(call(in, "mic_capture")), 0);
}

TEST(AnalysisBuiltinsMic, ReopeningOnTheDummyDriver) {
  Env driver("SDL_AUDIODRIVER", "dummy");
  Interpreter in(&builtins::library());
  ::testing::internal::CaptureStderr();
  // Three opens in a row each succeed and, as the captured stderr below shows, write nothing
  // there.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(number_of(call(in, "mic_open")), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(number_of(call(in, "mic_peak")), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace kest
