// The live spectrum analyser: a sliding window of the newest 2048 mono
// samples, a windowed forward FFT after every push, the magnitude spectrum
// with a slowly smoothed copy, and a running energy measure for a simple beat
// detector. Single precision throughout; every frequency assumes 44100 Hz
// whatever fed the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/fft_plan.hpp"

namespace kest::audio {

enum class FftWindow : std::uint8_t { Hann = 0, Hamming = 1, Blackman = 2, Rectangular = 3 };

// The weight of position i of a symmetric window of `length` points
// (angle 2 pi i / (length - 1)).
float fft_window_weight(FftWindow window, std::size_t i, std::size_t length);

inline constexpr std::size_t kFftSize = 2048;
inline constexpr std::uint32_t kFftSampleRate = 44100;

class FftAnalyzer {
 public:
  FftAnalyzer();

  // Slides the newest min(n, 2048) of the given samples into the window
  // (more than 2048 keep their last 2048) and analyses the window again;
  // an empty push re-runs the analysis of the unchanged window.
  void push_samples(std::span<const float> samples);

  // B bands over 20 Hz .. Nyquist in equal ratios, each the largest smoothed
  // magnitude among its bins.
  std::vector<float> compute_bands(std::size_t bands) const;
  // The frequency of the largest raw magnitude (ties go to the highest bin).
  float dominant_frequency() const;
  // RMS of the raw window samples.
  float rms() const;
  bool beat() const { return energy_ > average_energy_ * 1.5f; }
  float beat_ratio() const;

  const std::vector<float>& samples() const { return samples_; }
  const std::vector<float>& magnitudes() const { return magnitudes_; }
  const std::vector<float>& smoothed() const { return smoothed_; }
  float energy() const { return energy_; }
  float average_energy() const { return average_energy_; }

 private:
  void analyse();

  FftPlan plan_;
  std::vector<float> weights_;  // of `window_` for every window position
  std::vector<float> samples_;
  std::vector<float> magnitudes_;
  std::vector<float> smoothed_;
  std::uint32_t sample_rate_ = kFftSampleRate;
  float energy_ = 0.0f;
  float average_energy_ = 0.001f;
  FftWindow window_ = FftWindow::Hann;
};

}  // namespace kest::audio
