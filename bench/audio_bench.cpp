// Sound-effect rendering cost per active voice and per second of 48 kHz stereo
// output, the effects chain alone, a full mix of 256 voices with reverb, and
// decoding a 3-minute file against real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tests/unit/audio/audio_fixtures.hpp"
#include "audio/audio_engine.hpp"
#include "audio/decode_audio.hpp"

namespace kest::audio {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr float kLong = 1e6f;  // voices that outlive the benchmark

void add_tones(AudioEngine& e, int n) {
  for (int i = 0; i < n; ++i) {
    e.set_tone(static_cast<std::uint64_t>(i),
               ToneParams{static_cast<float>(i % 9), 0, 1, 1, 200.0f + i, 0.01f, 0.5f, 0.02f});
  }
}
void add_blips(AudioEngine& e, int n) {
  for (int i = 0; i < n; ++i) e.play_blip(static_cast<SfxWave>(i % 5), 300.0f + i, 0.01f, kLong);
}
void add_sfx(AudioEngine& e, int n) {
  for (int i = 0; i < n; ++i) {
    e.play_sfx(static_cast<SfxWave>(i % 5), static_cast<float>(i % 7), 0, 2, 1, 300.0f + i, 0.01f,
               kLong);
  }
}
void add_morphs(AudioEngine& e, int n) {
  for (int i = 0; i < n; ++i) {
    e.play_morph_note(static_cast<std::uint8_t>(i % 4), static_cast<float>(i % 5), 0, 1, 1,
                      110.0f + 7 * i, 0.01f, kLong, static_cast<float>(i % 3) * 0.5f);
  }
}
void add_samples(AudioEngine& e, int n) {
  std::vector<float> wave(44100);
  for (std::size_t i = 0; i < wave.size(); ++i)
    wave[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  const std::uint64_t index = e.add_sample(std::move(wave), 44100);
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      e.play_sample(index, static_cast<float>(i % 9), 0, 1, 1, 0.05f, true);
    } else {
      e.play_sample_flat(index, 0.05f, true);
    }
  }
}
void effects_on(AudioEngine& e) {
  e.set_delay(0.3f, 0.4f, 0.3f);
  e.set_reverb_mix(0.3f);
  e.set_lowpass(0.6f);
}

// Renders one second of 48 kHz stereo per iteration in device-sized buffers.
// "voice_s" is the CPU time per active voice per second of audio.
void render_second(benchmark::State& state, AudioEngine& engine, int voices) {
  std::vector<float> buffer(1024 * 2);
  for (auto _ : state) {
    for (std::uint32_t done = 0; done < kRate; done += 1024)
      engine.render_f32(buffer.data(), 1024, 2);
    benchmark::DoNotOptimize(buffer.data());
  }
  if (voices > 0) {
    state.counters["voice_s"] = benchmark::Counter(
        voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  // Share of one core that real-time output takes.
  state.counters["core_pct"] = benchmark::Counter(
      0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RenderVoices(benchmark::State& state, std::function<void(AudioEngine&, int)> add, int n) {
  AudioEngine engine(kRate);
  add(engine, n);
  render_second(state, engine, n);
}
BENCHMARK_CAPTURE(BM_RenderVoices, tones_64, add_tones, 64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderVoices, blips_32, add_blips, 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderVoices, sfx_64, add_sfx, 64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderVoices, morphs_32, add_morphs, 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderVoices, samples_64, add_samples, 64)->Unit(benchmark::kMillisecond);

void BM_RenderEffectsChain(benchmark::State& state) {
  AudioEngine engine(kRate);
  effects_on(engine);
  render_second(state, engine, 0);
}
BENCHMARK(BM_RenderEffectsChain)->Unit(benchmark::kMillisecond);

// 64 tones, 32 blips, 64 effect voices, 32 morph notes and 64 samples with
// delay, reverb and low-pass: the goal is under 10% of one core.
void BM_Render256VoicesWithReverb(benchmark::State& state) {
  AudioEngine engine(kRate);
  add_tones(engine, 64);
  add_blips(engine, 32);
  add_sfx(engine, 64);
  add_morphs(engine, 32);
  add_samples(engine, 64);
  effects_on(engine);
  render_second(state, engine, 256);
}
BENCHMARK(BM_Render256VoicesWithReverb)->Unit(benchmark::kMillisecond);

// Decoding a 3-minute stereo file encoded once in-process; "x_realtime" is
// seconds of audio decoded per second.
void BM_Decode3Minutes(benchmark::State& state, const char* muxer, const char* encoder,
                       const char* name) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  if (!std::filesystem::exists(path) &&
      !fixtures::encode_test_file(path, muxer, encoder, 2, 44100, 180.0)) {
    state.SkipWithError("encoder not available");
    return;
  }
  for (auto _ : state) {
    Outcome<DecodedAudio> d = decode_audio_file(path);
    if (!d) state.SkipWithError(d.error.c_str());
    benchmark::DoNotOptimize(d.value);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(180.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_Decode3Minutes, mp3, "mp3", "libmp3lame", "kest_bench_3min.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode3Minutes, flac, "flac", "flac", "kest_bench_3min.flac")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kest::audio
