// Microphone capture: the default audio input on a worker thread of the
// device layer, keeping the peak and RMS of the latest buffer and a ring of
// the newest 8192 mono samples for the script thread to poll; plus the
// recording that scripts build from copies of the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_device.hpp"

namespace kest::audio {

inline constexpr std::size_t kMicRingSize = 8192;
inline constexpr std::size_t kMicRecordingLimit = 96000;
inline constexpr std::uint32_t kMicDefaultRate = 44100;

// What the capture worker shares with the script thread. Each value has its
// own lock; no two are ever held together.
struct MicCells {
  MicCells() { ring.reserve(kMicRingSize); }

  mutable std::mutex peak_lock;
  float peak = 0.0f;
  mutable std::mutex rms_lock;
  float rms = 0.0f;
  mutable std::mutex ring_lock;
  std::vector<float> ring;  // oldest first, at most kMicRingSize, never reallocated
};

// The capture callback: one interleaved device buffer of `channels` channels
// (0 read as 1). Peak = largest sample, from 0; RMS over all samples; the
// ring gains the mean of each group of `channels` samples (a short last group
// still divided by `channels`) and keeps the newest 8192.
void capture_buffer(MicCells& cells, std::span<const float> interleaved, unsigned channels);

class MicCapture {
 public:
  MicCapture() : cells_(std::make_shared<MicCells>()) {}
  MicCapture(const MicCapture&) = delete;
  MicCapture& operator=(const MicCapture&) = delete;

  // Opens the default input and starts capturing; on failure the device
  // layer's error text, and the capture stays silent.
  std::optional<std::string> open();

  float peak() const;
  float rms() const;
  std::uint32_t sample_rate() const { return rate_; }
  std::vector<float> snapshot_samples() const;
  bool is_open() const { return stream_.has_value(); }

  // The cells the worker writes (tests feed them directly).
  MicCells& cells() { return *cells_; }

 private:
  std::shared_ptr<MicCells> cells_;  // the callback holds its own reference
  std::uint32_t rate_ = kMicDefaultRate;
  std::optional<InputStream> stream_;  // released first: stops the worker
};

// Appends `samples` to the recording and keeps its newest kMicRecordingLimit.
void append_recording(std::vector<float>& recording, std::span<const float> samples);

// Each sample as its four little-endian IEEE-754 bytes, in order.
std::vector<std::uint8_t> recording_bytes(std::span<const float> recording);

}  // namespace kest::audio
