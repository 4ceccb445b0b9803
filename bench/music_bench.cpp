// The music engine: FM voices a core renders in real time at 48 kHz, a song
// of 16-voice polyphony with a playing track as a fraction of real time, and
// MIDI import of a 1 MB file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../tests/unit/audio/midi_fixtures.hpp"
#include "audio/midi_song.hpp"
#include "audio/music_engine.hpp"
#include "audio/synth_voice.hpp"

namespace {

using namespace kest::audio;

constexpr std::uint32_t kRate = 48000;

// operators: 2 is a carrier with one modulator; 4 is two such pairs.
Patch fm_patch(int operators) {
  Patch p;
  p.name = "Bench";
  p.poly = kMaxPoly;
  p.operators.resize(static_cast<std::size_t>(operators));
  for (int k = 1; k < operators; k += 2) {
    p.operators[static_cast<std::size_t>(k)].fm = k - 1;
    p.operators[static_cast<std::size_t>(k)].ratio = 2.0f;
    p.operators[static_cast<std::size_t>(k)].level = 0.5f;
  }
  return p;
}

// Voices held at once, rendered 4800 samples per iteration. The
// "voices_in_real_time" rate is how many such voices one core keeps up with.
void BM_FmVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  Synth synth(static_cast<float>(kRate));
  synth.add_patch(fm_patch(static_cast<int>(state.range(1))));
  for (int i = 0; i < voices; ++i) synth.note_on(0, 36 + i % 60, 0.7f);
  constexpr int kSamples = 4800;
  float sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) sink += synth.render_sample();
  }
  benchmark::DoNotOptimize(sink);
  if (synth.voices().size() != static_cast<std::size_t>(voices))
    state.SkipWithError("voices ended");
  state.counters["voices_in_real_time"] = benchmark::Counter(
      static_cast<double>(voices) * kSamples / kRate * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FmVoices)->Args({64, 2})->Args({256, 2})->Args({64, 4})->Unit(benchmark::kMillisecond);

// A song: a stereo track playing and 16 sounding voices, one note changed
// per device buffer. "cpu_per_audio_second" is the fraction of real time.
void BM_Song16Voices(benchmark::State& state) {
  MusicEngine engine(kRate);
  engine.add_patch(fm_patch(2));
  Patch pad = fm_patch(4);
  pad.name = "Pad";
  pad.filter_on = true;
  pad.cutoff = 0.5f;
  pad.lfo_pitch = 0.2f;
  engine.add_patch(pad);
  std::vector<float> track(static_cast<std::size_t>(kRate) * 2 * 20);
  std::uint32_t x = 1;
  for (float& s : track) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
  }
  engine.load_track(std::move(track), 44100);
  engine.play();
  for (int i = 0; i < 16; ++i) engine.note_on(static_cast<std::size_t>(i % 2), 48 + i, 0.6f);
  constexpr std::size_t kFrames = 1024;
  std::vector<float> buffer(kFrames * 2);
  int next = 0;
  double audio_seconds = 0;
  for (auto _ : state) {
    for (int b = 0; b < 47; ++b) {  // about one second per iteration
      const std::size_t patch = static_cast<std::size_t>(next % 2);
      engine.note_off(patch, 48 + next % 16);
      engine.note_on(patch, 48 + next % 16, 0.6f);
      ++next;
      engine.render_f32(buffer.data(), kFrames, 2);
      engine.seek(0.0f);
    }
    audio_seconds += 47.0 * kFrames / kRate;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Song16Voices)->Unit(benchmark::kMillisecond);

// About 1 MB of MIDI: 16 tracks of notes with running status and tempo changes.
std::string megabyte_midi() {
  std::vector<fixtures::MidiTrackBytes> tracks(16);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    auto& tr = tracks[t];
    const int ch = static_cast<int>(t % 16);
    for (int i = 0; i < 9400; ++i) {
      if (t == 0 && i % 64 == 0) tr.tempo(0, 400000 + static_cast<std::uint32_t>(i % 7) * 10000);
      const int key = 36 + (i * 7 + static_cast<int>(t)) % 60;
      tr.delta(60).raw({0x90 | ch, key, 90});
      tr.delta(30).raw({key, 0});  // running status: note-on with velocity 0
    }
    tr.end();
  }
  return fixtures::midi_file(1, 480, tracks);
}

void BM_MidiImport1MB(benchmark::State& state) {
  const std::string bytes = megabyte_midi();
  std::size_t notes = 0;
  for (auto _ : state) {
    Outcome<MidiSong> song = parse_midi_song(bytes);
    notes = song ? song.value->notes.size() : 0;
    benchmark::DoNotOptimize(notes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size() * state.iterations()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_MidiImport1MB)->Unit(benchmark::kMillisecond);

}  // namespace
