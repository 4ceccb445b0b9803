/*
 * Analyses a mono sample buffer for onsets, tempo, a beat grid and a musical key, all built from
 * windowed FFT magnitude frames that come from for_each_magnitude_frame. onset_envelope turns
 * successive frames into normalised spectral flux, which onsets_from_envelope uses for peak
 * picking and bpm_from_envelope for autocorrelation; compute_beat_grid builds the envelope once
 * and passes it to both. chroma_of folds frame energy into twelve pitch classes, and
 * key_from_chroma scores them against rotated major and minor profiles. Nothing is kept between
 * calls; each call to for_each_magnitude_frame builds its own FFT plan.
 */
#include "audio/music_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/fft_plan.hpp"

namespace kest::audio {
namespace {

constexpr float kTwoPi = 6.2831855f;

// Krumhansl-Kessler key profiles, by semitones above the tonic.
constexpr std::array<float, 12> kMajorProfile = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                                 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr std::array<float, 12> kMinorProfile = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                                 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};
constexpr std::array<const char*, 12> kPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};

// A float that is a whole number within the signed 32-bit range (or not) to
// an integer: saturating, NaN 0.
std::int32_t saturate_i32(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

}  // namespace

void for_each_magnitude_frame(std::span<const float> x,
                              const std::function<void(std::span<const float>)>& visit) {
  // Shorter input yields no frames, so every analysis below gets empty or zero results.
  if (x.size() < kFrameSize) return;
  FftPlan plan(kFrameSize);
  std::array<float, kFrameSize> window;
  for (std::size_t j = 0; j < kFrameSize; ++j) {
    // A raised-cosine (Hann) window, zero at j = 0.
    window[j] = (1.0f - std::cos(kTwoPi * static_cast<float>(j) / 1023.0f)) * 0.5f;
  }
  // One buffer is reused for every frame, so visit must copy whatever it keeps.
  std::vector<float> magnitudes(kFrameBins);
  std::span<std::complex<float>> work = plan.data();
  // Only whole frames are taken: with frame size N and hop H, N + 2H samples give 3 frames.
  const std::size_t frames = (x.size() - kFrameSize) / kFrameHop + 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const float* frame = x.data() + i * kFrameHop;
    for (std::size_t j = 0; j < kFrameSize; ++j) work[j] = {frame[j] * window[j], 0.0f};
    plan.execute();
    for (std::size_t k = 0; k < kFrameBins; ++k) {
      const float re = work[k].real(), im = work[k].imag();
      magnitudes[k] = std::sqrt(re * re + im * im);
    }
    visit(magnitudes);
  }
}

std::vector<std::vector<float>> magnitude_frames(std::span<const float> samples) {
  std::vector<std::vector<float>> frames;
  for_each_magnitude_frame(
      samples, [&](std::span<const float> m) { frames.emplace_back(m.begin(), m.end()); });
  return frames;
}

std::vector<float> onset_envelope(std::span<const float> samples) {
  std::vector<float> envelope;
  std::vector<float> previous;
  for_each_magnitude_frame(samples, [&](std::span<const float> m) {
    // The first frame has nothing before it and adds a flux of 0.
    if (previous.empty()) {
      envelope.push_back(0.0f);
      previous.assign(m.begin(), m.end());
      return;
    }
    float flux = 0.0f;
    for (std::size_t k = 0; k < m.size(); ++k) {
      const float rise = m[k] - previous[k];
      if (rise > 0.0f) flux += rise;  // falls and NaN do not count
    }
    envelope.push_back(flux);
    // previous already has the right size, so copying avoids a reallocation.
    std::copy(m.begin(), m.end(), previous.begin());
  });
  // Fewer than two frames hold no change to measure, so the envelope is empty.
  if (envelope.size() < 2) return {};
  float top = 0.0f;
  for (float e : envelope) top = std::max(top, e);
  // Scales so that the largest flux is 1; an envelope of all zeros stays as it is.
  if (top > 0.0f) {
    for (float& e : envelope) e /= top;
  }
  return envelope;
}

std::vector<float> onsets_from_envelope(std::span<const float> e, std::uint32_t rate) {
  std::vector<float> onsets;
  if (e.size() < 3) return onsets;
  // Each envelope entry is taken as 512 samples apart: at 44100 Hz, entry 86 lies at about 0.998
  // s.
  const float seconds_per_frame = 512.0f / static_cast<float>(rate);
  for (std::size_t j = 1; j + 1 < e.size(); ++j) {
    const std::size_t from = j >= 8 ? j - 8 : 0;
    const std::size_t to = std::min(j + 8, e.size() - 1);
    float sum = 0.0f;
    for (std::size_t i = from; i <= to; ++i) sum += e[i];
    const float mean = sum / static_cast<float>(to - from + 1);
    // A peak must be above its left neighbour, at least its right one, and exceed by 0.08 the mean
    // of up to 17 entries around it; the first and last entries are never onsets.
    if (e[j] > e[j - 1] && e[j] > mean + 0.08f && e[j] >= e[j + 1]) {
      onsets.push_back(static_cast<float>(j) * seconds_per_frame);
    }
  }
  return onsets;
}

std::vector<float> detect_onsets(std::span<const float> samples, std::uint32_t rate) {
  return onsets_from_envelope(onset_envelope(samples), rate);
}

float bpm_from_envelope(std::span<const float> e, std::uint32_t rate) {
  const std::size_t length = e.size();
  if (length < 16) return 0.0f;
  // 0.001953125 is 1/512, so this counts envelope entries per minute: about 5168 at 44100 Hz.
  const float frames_per_minute = static_cast<float>(rate) * 0.001953125f * 60.0f;
  // Lags cover 200 BPM (lo) down to 60 BPM (hi), with hi capped at half the envelope: at 5168
  // entries per minute, lo is 25 and hi is 87.
  const std::size_t lo =
      std::max<std::size_t>(static_cast<std::size_t>(std::floor(frames_per_minute / 200.0f)), 1);
  const std::size_t hi =
      std::min(static_cast<std::size_t>(std::ceil(frames_per_minute / 60.0f)), length / 2);
  if (lo >= hi) return 0.0f;

  float sum = 0.0f;
  for (float v : e) sum += v;
  const float mean = sum / static_cast<float>(length);
  std::vector<float> c(length);
  // Removing the mean keeps a constant level from dominating every lag's sum.
  for (std::size_t i = 0; i < length; ++i) c[i] = e[i] - mean;

  // Lags near the middle of the range are favoured by up to 15 %.
  const float middle = static_cast<float>(lo + hi) * 0.5f;
  const float range = static_cast<float>(hi - lo);
  std::size_t best_lag = lo;
  float best = -std::numeric_limits<float>::infinity();
  for (std::size_t lag = lo; lag <= hi; ++lag) {
    float a = 0.0f;
    for (std::size_t i = 0; i + lag < length; ++i) a += c[i] * c[i + lag];
    // The weight falls linearly from 1 at the middle to 0.85 at the ends of the range.
    const float score = a * (1.0f - 0.15f * std::fabs(static_cast<float>(lag) - middle) / range);
    // The strict comparison keeps the smaller lag on ties.
    if (score > best) {
      best = score;
      best_lag = lag;
    }
  }
  // The lag becomes beats per minute and is folded by octaves into 70 to 170, so 5168 / 87 ≈ 59.4
  // doubles to ≈ 118.8; the result is rounded to one decimal.
  float bpm = frames_per_minute / static_cast<float>(best_lag);
  while (bpm < 70.0f) bpm *= 2.0f;
  while (bpm > 170.0f) bpm *= 0.5f;
  return std::round(bpm * 10.0f) / 10.0f;
}

float estimate_bpm(std::span<const float> samples, std::uint32_t rate) {
  return bpm_from_envelope(onset_envelope(samples), rate);
}

std::vector<float> compute_beat_grid(std::span<const float> samples, std::uint32_t rate) {
  std::vector<float> grid;
  const std::vector<float> envelope = onset_envelope(samples);
  const float bpm = bpm_from_envelope(envelope, rate);
  // The negated test also rejects a NaN tempo.
  if (!(bpm > 0.0f)) return grid;
  const float period = 60.0f / bpm;
  const float duration =
      static_cast<float>(samples.size()) / static_cast<float>(std::max<std::uint32_t>(rate, 1));
  const std::vector<float> onsets = onsets_from_envelope(envelope, rate);
  const float first = onsets.empty() ? 0.0f : onsets.front();
  // The grid is anchored to the first onset, moved back by whole periods: a first onset at 1.3 s
  // at 120 BPM gives beats at 0.3, 0.8, 1.3 and so on, each rounded to the millisecond.
  for (float t = std::fmod(first, period); t < duration;) {
    grid.push_back(std::round(t * 1000.0f) / 1000.0f);
    const float next = t + period;
    if (!(next > t)) break;  // t so large that a period no longer moves it
    t = next;
  }
  return grid;
}

std::array<float, 12> chroma_of(std::span<const float> samples, std::uint32_t rate) {
  std::array<float, 12> chroma{};
  // The pitch class of every bin, or -1 outside 55..2000 Hz.
  std::array<int, kFrameBins> pitch_class;
  // 0.0009765625 is 1/1024, so bin k is taken to lie at k·rate/1024 Hz.
  const float bin_width = static_cast<float>(rate) * 0.0009765625f;
  for (std::size_t k = 0; k < kFrameBins; ++k) {
    const float f = static_cast<float>(k) * bin_width;
    pitch_class[k] = -1;
    if (k == 0 || !(f >= 55.0f && f <= 2000.0f)) continue;
    // The MIDI note of the bin, with 440 Hz as note 69: 261.6 Hz rounds to 60, which is class 0
    // (C).
    const std::int32_t note = saturate_i32(std::round(12.0f * std::log2(f / 440.0f) + 69.0f));
    pitch_class[k] = static_cast<int>(((note % 12) + 12) % 12);
  }
  for_each_magnitude_frame(samples, [&](std::span<const float> m) {
    for (std::size_t k = 1; k < kFrameBins; ++k) {
      // Energy (squared magnitude) is summed per class over all frames and then scaled so the
      // twelve values add up to 1.
      if (pitch_class[k] >= 0) chroma[static_cast<std::size_t>(pitch_class[k])] += m[k] * m[k];
    }
  });
  float total = 0.0f;
  for (float c : chroma) total += c;
  if (total > 0.0f) {
    for (float& c : chroma) c /= total;
  }
  return chroma;
}

std::string key_from_chroma(const std::array<float, 12>& chroma) {
  std::size_t tonic = 0;
  bool minor_key = false;
  float best = std::numeric_limits<float>::lowest();
  for (std::size_t t = 0; t < 12; ++t) {
    float major = 0.0f, minor = 0.0f;
    for (std::size_t k = 0; k < 12; ++k) {
      // Rotates the profiles so that index 0 falls on candidate tonic t.
      const std::size_t distance = (k + 12 - t) % 12;
      major += chroma[k] * kMajorProfile[distance];
      minor += chroma[k] * kMinorProfile[distance];
    }
    // Ties keep the earlier tonic; at one tonic major wins a tie.
    if (major > best) {
      tonic = t;
      minor_key = false;
    }
    if (minor > std::max(major, best)) {
      tonic = t;
      minor_key = true;
    }
    if (major > best) best = major;
    if (minor > best) best = minor;
  }
  return std::string(kPitchClassNames[tonic]) + (minor_key ? " minor" : " major");
}

std::string detect_key(std::span<const float> samples, std::uint32_t rate) {
  return key_from_chroma(chroma_of(samples, rate));
}

}  // namespace kest::audio
