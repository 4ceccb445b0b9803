// Whole-track analysis: frames, onsets, tempo, beat grid and key.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "analysis_signals.hpp"
#include "audio/music_analysis.hpp"

namespace kest::audio {
namespace {

TEST(MagnitudeFrames, CountAndScale) {
  EXPECT_TRUE(magnitude_frames(std::vector<float>(1023, 1.0f)).empty());
  EXPECT_EQ(magnitude_frames(std::vector<float>(1024, 1.0f)).size(), 1u);
  EXPECT_EQ(magnitude_frames(std::vector<float>(1535, 1.0f)).size(), 1u);
  EXPECT_EQ(magnitude_frames(std::vector<float>(1536, 1.0f)).size(), 2u);
  // Unscaled: a constant 1 gives bin 0 the sum of the Hann window, 511.5.
  const auto frames = magnitude_frames(std::vector<float>(1024, 1.0f));
  ASSERT_EQ(frames[0].size(), 512u);
  EXPECT_NEAR(frames[0][0], 511.5f, 1e-2);
}

// Tempo, onsets and grid of silence by length: a tempo needs 52 frames.
TEST(TrackAnalysis, SilenceByLength) {
  struct Row {
    std::size_t samples;
    float bpm;
  };
  const Row rows[] = {{0, 0}, {1023, 0}, {8703, 0}, {8704, 0}, {27135, 0}, {27136, 103.4f}};
  for (const Row& r : rows) {
    const std::vector<float> silence(r.samples, 0.0f);
    EXPECT_EQ(estimate_bpm(silence, 44100), r.bpm) << r.samples;
    EXPECT_TRUE(detect_onsets(silence, 44100).empty()) << r.samples;
    EXPECT_EQ(detect_key(silence, 44100), "C major") << r.samples;
    EXPECT_EQ(compute_beat_grid(silence, 44100).empty(), r.bpm == 0) << r.samples;
  }
}

TEST(TrackAnalysis, SilentGridStartsAtZero) {
  const std::vector<float> silence(44100 * 2, 0.0f);
  const std::vector<float> grid = compute_beat_grid(silence, 44100);
  const float period = 60.0f / 103.4f;
  ASSERT_EQ(grid.size(), 4u);  // 0, 0.58, 1.161, 1.741 within 2 s
  float t = 0.0f;
  for (float beat : grid) {
    EXPECT_EQ(beat, std::round(t * 1000.0f) / 1000.0f);
    t += period;
  }
  EXPECT_EQ(grid[1], 0.58f);
}

TEST(TrackAnalysis, ClickTrainAtHalfSecondSpacing) {
  const std::vector<float> clicks = signals::click_train(0.5, 6.0);
  const std::vector<float> onsets = detect_onsets(clicks, 44100);
  // Every click from the second on; the first ones are found in the first
  // frame that holds them (frames 42, 85, 128).
  ASSERT_EQ(onsets.size(), 11u);
  const float frame_seconds = 512.0f / 44100.0f;
  EXPECT_EQ(onsets[0], 42 * frame_seconds);
  EXPECT_EQ(onsets[1], 85 * frame_seconds);
  EXPECT_EQ(onsets[2], 128 * frame_seconds);
  EXPECT_NEAR(onsets[0], 0.4876f, 1e-4);
  EXPECT_NEAR(onsets[1], 0.9868f, 1e-4);
  EXPECT_NEAR(onsets[2], 1.4861f, 1e-4);
  for (std::size_t i = 1; i < onsets.size(); ++i) {
    EXPECT_NEAR(onsets[i] - onsets[i - 1], 0.5f, 0.02f) << i;
  }
  EXPECT_EQ(estimate_bpm(clicks, 44100), 120.2f);
  const std::vector<float> grid = compute_beat_grid(clicks, 44100);
  ASSERT_FALSE(grid.empty());
  EXPECT_EQ(grid[0], 0.488f);
  EXPECT_NEAR(grid[1] - grid[0], 60.0 / 120.2, 1e-3);
  EXPECT_LT(grid.back(), 6.0f);
}

TEST(TrackAnalysis, TempoFoldsIntoSeventyToOneSeventy) {
  struct Row {
    double spacing;
    float bpm;
  };
  // 0.75 s is 80 bpm, 0.55 s 109.1; 0.3 s (200 bpm) halves to 100.
  const Row rows[] = {{0.75, 80.0f}, {0.55, 109.1f}, {0.3, 100.0f}};
  for (const Row& r : rows) {
    const float bpm = estimate_bpm(signals::click_train(r.spacing, 12.0), 44100);
    EXPECT_NEAR(bpm, r.bpm, 1.5f) << r.spacing;
    EXPECT_TRUE(bpm >= 70.0f && bpm <= 170.0f);
  }
}

TEST(KeyFromChroma, Examples) {
  struct Row {
    std::array<float, 12> chroma;
    const char* key;
  };
  //                C      C#  D   D#  E      F   F#  G      G#  A     A#  B
  const Row rows[] = {
      {{0.25f, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.5f, 0, 0}, "A minor"},
      {{0.5f, 0, 0, 0, 0.25f, 0, 0, 0.25f, 0, 0, 0, 0}, "C major"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0}, "A major"},  // 6.35 against 6.33
      {{0, 0, 0, 0, 0.5f, 0, 0, 0.25f, 0, 0, 0, 0.25f}, "E minor"},
      {{}, "C major"},
      {{0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0}, "F# major"},
  };
  for (const Row& r : rows) EXPECT_EQ(key_from_chroma(r.chroma), r.key);
}

TEST(KeyOfTones, ChromaAndKeyOfSines) {
  const std::array<float, 12> a440 = chroma_of(signals::sine(440, 44100), 44100);
  std::size_t top = 0;
  for (std::size_t k = 1; k < 12; ++k) top = a440[k] > a440[top] ? k : top;
  EXPECT_EQ(top, 9u);
  float total = 0;
  for (float c : a440) total += c;
  EXPECT_NEAR(total, 1.0f, 1e-5);

  // A, C and E on the centres of bins 20, 24 and 31 (861, 1034 and 1335 Hz),
  // where each tone leaks only into its two neighbour bins.
  std::vector<float> triad(44100, 0.0f);
  for (double bin : {20.0, 24.0, 31.0}) {
    const double hz = bin * 44100 / 1024;
    const std::vector<float> tone = signals::sine(hz, triad.size(), 44100, 0.3);
    for (std::size_t i = 0; i < triad.size(); ++i) triad[i] += tone[i];
  }
  EXPECT_EQ(detect_key(triad, 44100), "A minor");
}

}  // namespace
}  // namespace kest::audio
