// The output stream through SDL's disk and absent drivers, and the promise
// that rendering and the voice commands never allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include <unistd.h>

#include "alloc_counting.hpp"
#include "audio/audio_output.hpp"

// Every replacement below is malloc/free on both sides (the nothrow and array
// forms too, or a sanitizer sees a mismatched pair); GCC cannot see that
// through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Shared by the replacement operator new, the start and stop functions and the memory test.
// Counting is off except inside those windows.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// A zero-size request gets 1 byte, so every call returns a distinct pointer. When malloc fails,
// the scalar form throws bad_alloc.
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
// The array forms forward to the scalar ones, so each array allocation is counted once and freed
// with free.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kest::audio::testing {
// The count is reset before counting starts, so the result covers only the window up to
// stop_counting_allocations.
void start_counting_allocations() {
  g_allocations = 0;
  g_counting = true;
}
long stop_counting_allocations() {
  g_counting = false;
  return g_allocations.load();
}
}  // namespace kest::audio::testing

namespace kest::audio {
namespace {

// A half-open range [begin, end) of frames.
struct Segment {
  std::size_t begin, end;  // frames
};

// Runs of sound separated by at least `gap` silent frames.
std::vector<Segment> sounding_segments(const std::vector<float>& left, std::size_t gap) {
  std::vector<Segment> out;
  // quiet starts at gap, so the first sounding sample opens a segment. Later, a sample above 1e-7
  // opens a new segment only after at least gap silent frames; otherwise it extends the current
  // one.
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

double pitch_of(const std::vector<float>& left, Segment s, std::uint32_t rate) {
  int rising = 0;
  bool low = false;
  for (std::size_t i = s.begin; i < s.end; ++i) {
    if (left[i] < -1e-4f) low = true;
    if (low && left[i] > 1e-4f) {
      low = false;
      ++rising;
    }
  }
  // Rising crossings with ±1e-4 hysteresis, divided by the segment length in frames. For example,
  // 110 crossings over 11025 frames at 44100 Hz give 440 Hz.
  return rising * static_cast<double>(rate) / static_cast<double>(s.end - s.begin);
}

// The period with the strongest autocorrelation over 0.1 s of a segment, as a frequency.
double autocorrelation_pitch(const std::vector<float>& left, Segment s, std::uint32_t rate) {
  // Skips the first rate/50 frames (20 ms) and correlates over rate/10 frames. Lags run from
  // rate/2000 to rate/50, which covers 2000 Hz down to 50 Hz; at 48000 Hz that is lags 24 to 960.
  const std::size_t start = s.begin + rate / 50;
  const std::size_t len = rate / 10;
  std::size_t best_lag = 0;
  double best = -1e30;
  for (std::size_t lag = rate / 2000; lag <= rate / 50; ++lag) {
    double sum = 0;
    for (std::size_t i = start; i < start + len && i + lag < s.end; ++i)
      sum += left[i] * left[i + lag];
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  return static_cast<double>(rate) / static_cast<double>(best_lag);
}

TEST(AudioOutputDisk, VoicesReachTheDeviceAtTheirPitch) {
  // The process id keeps the output files of concurrent runs apart.
  const std::string file =
      ::testing::TempDir() + "kest_disk_audio_" + std::to_string(::getpid()) + ".raw";
  // SDL reads these variables when the device opens, so they must be set first. The disk driver
  // then writes the mixed output to the file.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  StreamConfig config;
  {
    // The output lives only inside this block. Leaving the block closes the device before the file
    // is read back.
    Outcome<AudioOutput> out = open_audio_output();
    ASSERT_TRUE(out) << out.error;
    config = out.value->stream.config();
    AudioEngine& engine = *out.value->engine;
    const std::uint32_t rate = engine.sample_rate();
    std::vector<float> sine(rate / 4);
    for (std::size_t i = 0; i < sine.size(); ++i)
      sine[i] = 0.6f * std::sin(2 * M_PI * 1000.0 * i / rate);
    const std::uint64_t index = engine.add_sample(std::move(sine), rate);
    using namespace std::chrono_literals;
    // Each sound is followed by a pause, so the output should hold three segments separated by
    // more than sample_rate/20 frames of silence. In order they are the 440 Hz blip, the 1000 Hz
    // sample and the 220 Hz morph note.
    std::this_thread::sleep_for(50ms);
    engine.play_blip(SfxWave::Sine, 440, 0.8f, 0.25f);
    std::this_thread::sleep_for(450ms);
    EXPECT_NE(engine.play_sample_flat(index, 1.0f, false), 0u);
    std::this_thread::sleep_for(450ms);
    engine.play_morph_note(1, 0, 0, 0, 1, 220, 0.8f, 0.3f, 0);
    std::this_thread::sleep_for(450ms);
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(file);
  // Keeps only the first channel of each interleaved frame and decodes whichever device format the
  // stream reported.
  const std::size_t stride = config.channels;
  std::vector<float> left;
  if (config.format == DeviceSampleFormat::F32) {
    const float* f = reinterpret_cast<const float*>(bytes.data());
    for (std::size_t i = 0; i + stride <= bytes.size() / 4; i += stride) left.push_back(f[i]);
  } else {
    const std::int16_t* s = reinterpret_cast<const std::int16_t*>(bytes.data());
    for (std::size_t i = 0; i + stride <= bytes.size() / 2; i += stride)
      left.push_back(s[i] / 32767.0f);
  }
  const std::vector<Segment> segments = sounding_segments(left, config.sample_rate / 20);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_NEAR(pitch_of(left, segments[0], config.sample_rate), 440.0, 440.0 * 0.03);
  EXPECT_NEAR(pitch_of(left, segments[1], config.sample_rate), 1000.0, 1000.0 * 0.03);
  EXPECT_NEAR(autocorrelation_pitch(left, segments[2], config.sample_rate), 220.0, 220.0 * 0.03);
}

TEST(AudioOutputMissing, OneLineAndNoHang) {
  // No driver named: SDL tries its usual list, ALSA among them, which prints
  // its own complaints unless they are silenced.
  for (const char* driver : {"no-such-driver", "alsa", ""}) {
    // An empty name unsets the variable, so SDL tries its usual driver list.
    if (*driver) {
      setenv("SDL_AUDIODRIVER", driver, 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
    ::testing::internal::CaptureStderr();
    const std::optional<AudioOutput> out = open_audio_output_or_report();
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    // If a device opened, nothing failed and there is nothing to check. Otherwise the stderr
    // output must be exactly one line with the given prefix.
    if (out) continue;  // this machine has a sound card behind that driver
    EXPECT_EQ(err.rfind("audio init failed (no sound): ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(open_audio_output().error, "no default audio output device");
  unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioEngineMemory, RenderingAndVoiceCommandsDoNotAllocate) {
  // The sample's 44100 Hz rate differs from the engine's 48000 Hz, and delay, reverb and lowpass
  // are switched on, so those paths all run inside the counted window.
  AudioEngine engine(48000);
  engine.add_sample(std::vector<float>(4800, 0.1f), 44100);
  engine.set_delay(0.2f, 0.5f, 0.5f);
  engine.set_reverb_mix(0.4f);
  engine.set_lowpass(0.5f);
  // The render buffers are allocated before counting starts, so only the engine's own allocations
  // are counted.
  std::vector<float> f32(1024 * 2);
  std::vector<std::int16_t> s16(1024 * 6);
  g_allocations = 0;
  g_counting = true;
  // Forty rounds cycle tone slots 0 to 19 and morph modes 0 to 3, render both stereo f32 and
  // six-channel s16, and stop every effect once midway.
  for (int round = 0; round < 40; ++round) {
    engine.set_tone(round % 20, ToneParams{});
    engine.play_blip(SfxWave::Noise, 500, 0.2f, 0.05f);
    engine.play_sfx(SfxWave::Saw, 1, 0, 2, 1, 300, 0.2f, 0.05f);
    engine.play_morph_note(static_cast<std::uint8_t>(round % 4), 0, 0, 0, 1, 110, 0.2f, 0.05f,
                           0.5f);
    engine.play_sample(0, 1, 0, 0, 1, 1, round % 2 == 0);
    engine.play_ui_sound("error");
    engine.render_f32(f32.data(), 1024, 2);
    engine.render_s16(s16.data(), 1024, 6);
    if (round == 20) engine.stop_all_sfx();
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
}  // namespace kest::audio
