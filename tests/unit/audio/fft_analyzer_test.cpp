// The live spectrum analyser: the sliding window, magnitudes and smoothing,
// bands, dominant frequency, level and beat values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_signals.hpp"
#include "audio/fft_analyzer.hpp"

namespace kest::audio {
namespace {

constexpr double kBinHz = 44100.0 / 2048.0;

TEST(FftAnalyzer, StartsNeutralAndSilenceKeepsItSo) {
  FftAnalyzer fft;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(fft.compute_bands(32), std::vector<float>(32, 0.0f));
    EXPECT_EQ(fft.dominant_frequency(), 22028.466796875f);  // bin 1023: all tie, highest wins
    EXPECT_EQ(fft.rms(), 0.0f);
    EXPECT_FALSE(fft.beat());
    EXPECT_EQ(fft.beat_ratio(), 0.0f);
    fft.push_samples(std::vector<float>(2048, 0.0f));
  }
  EXPECT_TRUE(fft.compute_bands(0).empty());
}

TEST(FftAnalyzer, WindowFunctions) {
  struct Row {
    FftWindow window;
    std::size_t i;
    float weight;
  };
  const Row rows[] = {
      {FftWindow::Hann, 0, 0.0f},
      {FftWindow::Hann, 2047, 0.0f},
      {FftWindow::Hamming, 0, 0.08f},
      {FftWindow::Blackman, 0, 0.0f},
      {FftWindow::Rectangular, 5, 1.0f},
      {FftWindow::Hann, 1, 0.5f * (1 - std::cos(6.2831855f / 2047))},
  };
  for (const Row& r : rows) {
    EXPECT_NEAR(fft_window_weight(r.window, r.i, 2048), r.weight, 1e-6) << r.i;
  }
  EXPECT_NEAR(fft_window_weight(FftWindow::Hann, 1023, 2048), 1.0f, 1e-5);
}

TEST(FftAnalyzer, FullWindowSineAtBin100) {
  FftAnalyzer fft;
  fft.push_samples(signals::sine(100 * kBinHz, 2048));
  const std::vector<float>& m = fft.magnitudes();
  EXPECT_NEAR(m[100], 0.5f, 1e-3);  // 2/N scale times the Hann window's coherent gain of 0.5
  EXPECT_NEAR(m[99], 0.25f, 1e-3);
  EXPECT_NEAR(m[101], 0.25f, 1e-3);
  for (std::size_t k = 0; k < m.size(); ++k) {
    if (k < 99 || k > 101) {
      EXPECT_LT(m[k], 1e-3) << k;
    }
  }
  EXPECT_EQ(fft.dominant_frequency(), 2153.3203125f);
  EXPECT_NEAR(fft.rms(), 0.70711f, 1e-5);
  EXPECT_NEAR(fft.smoothed()[100], 0.18f * m[100], 1e-7);
  EXPECT_FALSE(fft.beat());  // 0.000366 against an average just under 0.001
  EXPECT_NEAR(fft.energy(), 0.375f / 1024, 1e-6);
  EXPECT_NEAR(fft.beat_ratio(), fft.energy() / fft.average_energy(), 1e-6);
}

TEST(FftAnalyzer, SmoothingClosesEighteenPercentOfTheGapPerPush) {
  FftAnalyzer fft;
  const std::vector<float> tone = signals::sine(100 * kBinHz, 2048);
  fft.push_samples(tone);
  const float target = fft.magnitudes()[100];
  float expected = 0.18f * target;
  for (int i = 0; i < 5; ++i) {
    fft.push_samples(i % 2 ? tone : std::vector<float>{});  // an empty push re-analyses too
    expected = target * 0.18f + expected * 0.82f;
    EXPECT_NEAR(fft.smoothed()[100], expected, 1e-6) << i;
  }
}

TEST(FftAnalyzer, LongPushKeepsTheNewestWindow) {
  std::vector<float> ramp(3000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  FftAnalyzer fft;
  fft.push_samples(ramp);
  EXPECT_EQ(fft.samples(), std::vector<float>(ramp.begin() + 952, ramp.end()));
  fft.push_samples(std::vector<float>{-1.0f, -2.0f});
  EXPECT_EQ(fft.samples().front(), 954.0f);
  EXPECT_EQ(fft.samples()[2046], -1.0f);
  EXPECT_EQ(fft.samples()[2047], -2.0f);
}

TEST(FftAnalyzer, RmsOfFourOnes) {
  FftAnalyzer fft;
  fft.push_samples(std::vector<float>(4, 1.0f));
  EXPECT_FLOAT_EQ(fft.rms(), std::sqrt(4.0f / 2048.0f));
}

TEST(FftAnalyzer, LoudBurstAfterQuietIsABeat) {
  FftAnalyzer fft;
  // A sine of amplitude A has energy 0.375 A^2 / 1024: A = 4 is well above
  // 1.5 times the starting average of 0.001.
  fft.push_samples(signals::sine(1000, 2048, 44100, 0.01));
  EXPECT_FALSE(fft.beat());
  fft.push_samples(signals::sine(1000, 2048, 44100, 4.0));
  EXPECT_TRUE(fft.beat());
  EXPECT_GT(fft.beat_ratio(), 1.5f);
  // The same level held long enough becomes the average.
  for (int i = 0; i < 600; ++i) fft.push_samples({});
  EXPECT_FALSE(fft.beat());
}

TEST(FftAnalyzer, BandsReadTheSmoothedSpectrum) {
  FftAnalyzer fft;
  fft.push_samples(signals::sine(100 * kBinHz, 2048));
  const std::vector<float> bands = fft.compute_bands(32);
  ASSERT_EQ(bands.size(), 32u);
  // 2153 Hz lies in band 21 of 32 (20 Hz .. 22050 Hz in equal ratios).
  const double span = std::log2(22050.0) - std::log2(20.0);
  const auto band =
      static_cast<std::size_t>((std::log2(2153.3203125) - std::log2(20.0)) / span * 32);
  EXPECT_EQ(band, 21u);
  EXPECT_FLOAT_EQ(bands[band], fft.smoothed()[100]);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (i != band) {
      EXPECT_LT(bands[i], fft.smoothed()[100]) << i;
    }
  }
  // A fine division repeats the lowest bin across its lowest bands.
  fft.push_samples(std::vector<float>(2048, 0.25f));
  const std::vector<float> fine = fft.compute_bands(200);
  EXPECT_GT(fine[0], 0.0f);
  EXPECT_EQ(fine[0], fine[1]);
}

TEST(FftAnalyzer, NanSamplesDoNotBreakTheReaders) {
  FftAnalyzer fft;
  fft.push_samples(std::vector<float>{NAN});
  const float hz = fft.dominant_frequency();
  EXPECT_TRUE(hz >= 0.0f && hz <= 22050.0f);
  EXPECT_FALSE(fft.beat());
}

}  // namespace
}  // namespace kest::audio
