// Music analysis: one spectrum push of 2048 samples with its band reduction
// (goal: under 20 us on one core), tempo, onsets and key of a 3-minute track
// as a fraction of the track's length, and one pitch detection over a full
// microphone ring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "audio/fft_analyzer.hpp"
#include "audio/music_analysis.hpp"
#include "audio/pitch.hpp"

namespace {

using namespace kest::audio;

constexpr std::uint32_t kRate = 44100;

// A busy signal: three tones and a click every half second.
std::vector<float> test_track(double seconds) {
  std::vector<float> s(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double beat = std::fmod(t, 0.5);
    s[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) +
                              0.1 * std::sin(2 * M_PI * 277.2 * t) +
                              0.1 * std::sin(2 * M_PI * 329.6 * t) +
                              0.5 * std::exp(-beat / 0.005) * std::sin(2 * M_PI * 1000 * t));
  }
  return s;
}

void BM_FftPushAndBands(benchmark::State& state) {
  FftAnalyzer fft;
  const std::vector<float> block = test_track(2048.0 / kRate);
  for (auto _ : state) {
    fft.push_samples(block);
    benchmark::DoNotOptimize(fft.compute_bands(32));
  }
}
BENCHMARK(BM_FftPushAndBands)->Unit(benchmark::kMicrosecond);

// "cpu_per_audio_second": seconds of work per second of track.
template <class F>
void track_analysis(benchmark::State& state, F analyse) {
  const std::vector<float> track = test_track(180.0);
  for (auto _ : state) analyse(track);
  state.counters["cpu_per_audio_second"] = benchmark::Counter(
      180.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TrackTempo(benchmark::State& state) {
  track_analysis(
      state, [](const std::vector<float>& t) { benchmark::DoNotOptimize(estimate_bpm(t, kRate)); });
}
BENCHMARK(BM_TrackTempo)->Unit(benchmark::kMillisecond);

void BM_TrackOnsets(benchmark::State& state) {
  track_analysis(state, [](const std::vector<float>& t) {
    benchmark::DoNotOptimize(detect_onsets(t, kRate));
  });
}
BENCHMARK(BM_TrackOnsets)->Unit(benchmark::kMillisecond);

void BM_TrackKey(benchmark::State& state) {
  track_analysis(
      state, [](const std::vector<float>& t) { benchmark::DoNotOptimize(detect_key(t, kRate)); });
}
BENCHMARK(BM_TrackKey)->Unit(benchmark::kMillisecond);

void BM_TrackBeatGrid(benchmark::State& state) {
  track_analysis(state, [](const std::vector<float>& t) {
    benchmark::DoNotOptimize(compute_beat_grid(t, kRate));
  });
}
BENCHMARK(BM_TrackBeatGrid)->Unit(benchmark::kMillisecond);

void BM_MicPitchFullRing(benchmark::State& state) {
  const std::vector<float> ring = test_track(8192.0 / kRate);
  for (auto _ : state) benchmark::DoNotOptimize(detect_pitch(ring, kRate));
}
BENCHMARK(BM_MicPitchFullRing)->Unit(benchmark::kMillisecond);

}  // namespace
