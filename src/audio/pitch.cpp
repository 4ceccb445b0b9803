#include "audio/pitch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kest::audio {
namespace {

// 2 a / m for one lag: a = sum x[i] x[i+lag], m = sum x[i]^2 + x[i+lag]^2.
// Eight running sums keep the loop short; the pitch does not depend on the
// last bit of the order of addition.
float nsdf_at(const float* x, std::size_t n, std::size_t lag) {
  constexpr std::size_t kLanes = 8;
  const std::size_t count = n - lag;
  std::array<float, kLanes> a{}, m{};
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (std::size_t l = 0; l < kLanes; ++l) {
      const float p = x[i + l], q = x[i + l + lag];
      a[l] += p * q;
      m[l] += p * p + q * q;
    }
  }
  float sa = 0.0f, sm = 0.0f;
  for (std::size_t l = 0; l < kLanes; ++l) {
    sa += a[l];
    sm += m[l];
  }
  for (; i < count; ++i) {
    const float p = x[i], q = x[i + lag];
    sa += p * q;
    sm += p * p + q * q;
  }
  return sm > 0.0f ? 2.0f * sa / sm : 0.0f;
}

}  // namespace

std::optional<float> detect_pitch(std::span<const float> x, std::uint32_t sample_rate) {
  const std::size_t n = x.size();
  if (n < 256) return std::nullopt;
  float energy = 0.0f;
  for (float s : x) energy += s * s;
  if (std::sqrt(energy / static_cast<float>(n)) < 0.001f) return std::nullopt;

  const float rate = static_cast<float>(sample_rate);
  const std::size_t lo =
      std::max<std::size_t>(static_cast<std::size_t>(std::floor(rate / 1000.0f)), 2);
  const std::size_t hi = std::min(static_cast<std::size_t>(std::ceil(rate / 55.0f)), n / 2);
  if (lo >= hi) return std::nullopt;

  std::vector<float> nsdf(hi + 1, 0.0f);
  float best = 0.0f;
  for (std::size_t lag = lo; lag <= hi; ++lag) {
    nsdf[lag] = nsdf_at(x.data(), n, lag);
    if (nsdf[lag] > best) best = nsdf[lag];  // NaN never wins
  }
  if (best < 0.3f || lo + 1 >= hi) return std::nullopt;

  // The first local maximum above 85 % of the best; later peaks are not looked at.
  const float threshold = best * 0.85f;
  std::size_t peak = 0;
  for (std::size_t lag = lo + 1; lag < hi; ++lag) {
    const float v = nsdf[lag];
    if (v > threshold && v >= nsdf[lag - 1] && v >= nsdf[lag + 1]) {
      peak = lag;
      break;
    }
  }
  if (peak == 0) return std::nullopt;

  const float a = nsdf[peak - 1], b = nsdf[peak], c = nsdf[peak + 1];
  const float d = a - 2.0f * b + c;
  const float shift = std::fabs(d) > 0.000000001f ? (a - c) * 0.5f / d : 0.0f;
  const float refined = static_cast<float>(peak) + shift;
  if (!(refined > 0.0f)) return std::nullopt;
  return rate / refined;
}

float score_pitch(float a, float b) {
  if (a <= 0.0f || b <= 0.0f) return 0.0f;
  auto note = [](float hz) { return 69.0f + 12.0f * std::log2(hz / 440.0f); };
  const float cents = std::fmod(std::fabs(note(a) - note(b)) * 100.0f, 1200.0f);
  const float distance = std::min(cents, 1200.0f - cents);
  const float score = 1.0f - distance / 100.0f;
  if (std::isnan(score)) return score;
  return std::clamp(score, 0.0f, 1.0f);
}

}  // namespace kest::audio
