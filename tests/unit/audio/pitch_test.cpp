// Pitch detection on sines and the octave-forgiving pitch score.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_signals.hpp"
#include "audio/pitch.hpp"

namespace kest::audio {
namespace {

TEST(DetectPitch, SinesAtFourtyFourKilohertz) {
  struct Row {
    double hz;
    float expected;
    float tolerance;
  };
  // Above 1000 Hz the period is below the smallest lag, so the first strong
  // peak lies at two periods and the answer is half the pitch.
  const Row rows[] = {{220, 220, 0.01f}, {110, 110, 0.05f}, {60, 60, 0.05f},
                      {440, 440, 0.05f}, {1200, 600, 1.0f}, {1000, 500, 1.0f}};
  for (const Row& r : rows) {
    std::optional<float> hz = detect_pitch(signals::sine(r.hz, 2048, 44100, 0.5), 44100);
    ASSERT_TRUE(hz.has_value()) << r.hz;
    EXPECT_NEAR(*hz, r.expected, r.tolerance) << r.hz;
  }
}

TEST(DetectPitch, FullRingAtTheCaptureRate) {
  std::optional<float> hz = detect_pitch(signals::sine(220, 8192, 48000, 0.3), 48000);
  ASSERT_TRUE(hz.has_value());
  EXPECT_NEAR(*hz, 220.0f, 0.05f);
}

TEST(DetectPitch, NoPitch) {
  EXPECT_FALSE(detect_pitch(signals::sine(220, 255), 44100));                  // too short
  EXPECT_FALSE(detect_pitch(std::vector<float>(4096, 0.0f), 44100));           // silent
  EXPECT_FALSE(detect_pitch(signals::sine(220, 4096, 44100, 0.0009), 44100));  // below 0.001
  EXPECT_FALSE(detect_pitch(signals::sine(220, 4096), 0));                     // no lags
  EXPECT_FALSE(detect_pitch({}, 44100));
}

TEST(ScorePitch, Table) {
  struct Row {
    float a, b, score, tolerance;
  };
  const Row rows[] = {
      {440, 880, 1, 0},
      {440, 440, 1, 0},
      {880, 440, 1, 0},
      {440, 452.893f, 0.5f, 1e-3f},
      {440, 480, 0, 0},
      {0, 440, 0, 0},
      {440, -1, 0, 0},
      {0, 0, 0, 0},
      {110, 440 * std::exp2(25.0f / 1200), 0.75f, 1e-3f},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(score_pitch(r.a, r.b), r.score, r.tolerance) << r.a << " " << r.b;
  EXPECT_TRUE(std::isnan(score_pitch(NAN, 440)));
}

}  // namespace
}  // namespace kest::audio
