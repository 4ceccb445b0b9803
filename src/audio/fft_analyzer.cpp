/*
 * Keeps a 2048-sample sliding window of mono audio; each push shifts new samples in and runs
 * analyse, which weights the window, transforms it in place in the FFT plan and updates the raw
 * and smoothed magnitude spectra and the energies. The query methods only read that shared state:
 * bands and dominant frequency from the spectra, rms from the samples, beat ratio from the two
 * energies.
 */
#include "audio/fft_analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kest::audio {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kLog2Of20 = 4.321928f;

// A non-negative float position to an index: truncated, NaN and negatives 0.
std::size_t trunc_index(float x) {
  if (!(x > 0.0f)) return 0;
  // Values at or above 2^64 saturate instead of overflowing the conversion.
  if (x >= 18446744073709551616.0f) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(x);
}

}  // namespace

float fft_window_weight(FftWindow window, std::size_t i, std::size_t length) {
  // Lengths 0 and 1 divide by 1 to keep the angle finite; for length 2048, i = 2047 reaches 2 pi,
  // so both Hann ends are 0.
  const float denominator = static_cast<float>(length > 1 ? length - 1 : 1);
  const float a = kTwoPi * static_cast<float>(i) / denominator;
  switch (window) {
    case FftWindow::Hann:
      return 0.5f * (1.0f - std::cos(a));
    case FftWindow::Hamming:
      return 0.54f - 0.46f * std::cos(a);
    case FftWindow::Blackman:
      return 0.42f - 0.5f * std::cos(a) + 0.08f * std::cos(2.0f * a);
    case FftWindow::Rectangular:
      break;
  }
  return 1.0f;
}

FftAnalyzer::FftAnalyzer()
    : plan_(kFftSize),
      weights_(kFftSize),
      samples_(kFftSize, 0.0f),
      magnitudes_(kFftSize / 2, 0.0f),
      smoothed_(kFftSize / 2, 0.0f) {
  // Weights are computed once for the default window; analyse multiplies each sample by them.
  for (std::size_t i = 0; i < kFftSize; ++i) weights_[i] = fft_window_weight(window_, i, kFftSize);
}

void FftAnalyzer::push_samples(std::span<const float> in) {
  const std::size_t n = samples_.size();
  // For a push of 512, the first 1536 samples move to the front and the 512 new ones fill the
  // tail; memmove because the ranges overlap.
  const std::size_t t = std::min(n, in.size());
  if (t > 0) {
    // Drop the oldest t samples, then append the newest t of the push.
    std::memmove(samples_.data(), samples_.data() + t, (n - t) * sizeof(float));
    std::memcpy(samples_.data() + (n - t), in.data() + (in.size() - t), t * sizeof(float));
  }
  analyse();
}

void FftAnalyzer::analyse() {
  const std::size_t n = samples_.size();
  std::span<std::complex<float>> work = plan_.data();
  for (std::size_t i = 0; i < n; ++i) work[i] = {samples_[i] * weights_[i], 0.0f};
  plan_.execute();
  // Only the first n/2 bins are read, since for real input the upper half mirrors them.
  const float scale = 2.0f / static_cast<float>(n);
  float sum = 0.0f;
  for (std::size_t k = 0; k < magnitudes_.size(); ++k) {
    const float m = std::hypot(work[k].real(), work[k].imag()) * scale;
    magnitudes_[k] = m;
    sum += m * m;
  }
  for (std::size_t k = 0; k < smoothed_.size(); ++k) {
    // Each push moves a smoothed bin 18% of the way toward its new magnitude.
    smoothed_[k] = magnitudes_[k] * 0.18f + smoothed_[k] * 0.82f;
  }
  energy_ = sum / static_cast<float>(n / 2);
  // The running average takes 0.8% of each new energy, so it follows over hundreds of pushes; it
  // starts at 0.001.
  average_energy_ = energy_ * 0.008f + average_energy_ * 0.992f;
}

std::vector<float> FftAnalyzer::compute_bands(std::size_t bands) const {
  std::vector<float> out(bands, 0.0f);
  if (bands == 0) return out;
  const float nyquist = static_cast<float>(sample_rate_) * 0.5f;
  const std::size_t bins = smoothed_.size();
  // Width in octaves from 20 Hz to Nyquist: 22050 Hz gives about 10.1, so 10 bands span about an
  // octave each; band 0 is 20 to 40.3 Hz, bins 0.93 to 1.87, so bins 0 and 1.
  const float span = std::log2(nyquist) - kLog2Of20;
  const float count = static_cast<float>(bands);
  for (std::size_t i = 0; i < bands; ++i) {
    const float lo = std::exp2(static_cast<float>(i) / count * span + kLog2Of20);
    const float hi = std::exp2(static_cast<float>(i + 1) / count * span + kLog2Of20);
    const float lo_bin = lo / nyquist * static_cast<float>(bins);
    const float hi_bin = hi / nyquist * static_cast<float>(bins);
    const std::size_t start = std::min(bins - 1, trunc_index(lo_bin));
    const std::size_t hi_index = trunc_index(hi_bin);
    // The bin holding the upper edge is included, capped at the last bin.
    const std::size_t end = hi_index >= bins ? bins : hi_index + 1;
    if (start < end) {
      float best = 0.0f;
      for (std::size_t k = start; k < end; ++k) {
        if (smoothed_[k] > best) best = smoothed_[k];  // NaN never wins
      }
      out[i] = best;
    } else {
      out[i] = smoothed_[start];
    }
  }
  return out;
}

float FftAnalyzer::dominant_frequency() const {
  const std::size_t bins = magnitudes_.size();
  std::size_t index = 0;
  if (bins >= 2) {
    // Ties go to the later bin; NaN magnitudes are passed over.
    float best = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < bins; ++k) {
      if (magnitudes_[k] >= best) {
        best = magnitudes_[k];
        index = k;
      }
    }
  }
  // Bin index to frequency: bin 100 of 1024 gives 100 / 1024 * 22050, about 2153 Hz.
  return static_cast<float>(index) / static_cast<float>(bins) *
         (static_cast<float>(sample_rate_) * 0.5f);
}

float FftAnalyzer::rms() const {
  float sum = 0.0f;
  for (float s : samples_) sum += s * s;
  return std::sqrt(sum / static_cast<float>(samples_.size()));
}

// The floor keeps the ratio finite when the average decays toward zero.
float FftAnalyzer::beat_ratio() const { return energy_ / std::max(average_energy_, 0.000001f); }

}  // namespace kest::audio
