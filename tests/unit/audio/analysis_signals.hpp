// Test signals for the analysers: sines, click trains and raw device input.
#pragma once

#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace kest::audio::signals {

// n samples of amplitude * sin(2 pi hz i / rate).
inline std::vector<float> sine(double hz, std::size_t n, double rate = 44100.0,
                               double amplitude = 1.0) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  }
  return s;
}

// Short 1000 Hz clicks (5 ms decay) every `spacing` seconds.
inline std::vector<float> click_train(double spacing, double seconds, double rate = 44100.0) {
  std::vector<float> s(static_cast<std::size_t>(seconds * rate), 0.0f);
  const auto step = static_cast<std::size_t>(spacing * rate);
  const auto length = static_cast<std::size_t>(0.03 * rate);
  for (std::size_t start = 0; start < s.size(); start += step) {
    for (std::size_t j = 0; j < length && start + j < s.size(); ++j) {
      const double t = static_cast<double>(j) / rate;
      s[start + j] = static_cast<float>(0.8 * std::exp(-t / 0.005) * std::sin(2 * M_PI * 1000 * t));
    }
  }
  return s;
}

// Interleaved samples as raw native f32 (the disk driver's input file).
inline void write_raw_f32(const std::string& path, const std::vector<float>& interleaved) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(interleaved.data()),
             static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
}

}  // namespace kest::audio::signals
