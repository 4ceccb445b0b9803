/*
 * Turns each interleaved input buffer from the device callback into a peak, an RMS and averaged
 * mono ring entries in MicCells, each behind its own mutex, and lets the script thread read them
 * back under the same locks. MicCapture::open gives the stream callback its own shared reference
 * to the cells, so they stay alive for as long as that callback exists. append_recording and
 * recording_bytes keep a bounded recording and turn it into bytes.
 */
#include "audio/mic_capture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kest::audio {

void capture_buffer(MicCells& cells, std::span<const float> in, unsigned channels) {
  // A channel count of 0 is treated as mono, so the group divisor below is never zero.
  const std::size_t c = channels == 0 ? 1 : channels;
  float peak = 0.0f, squares = 0.0f;
  for (float s : in) {
    if (s > peak) peak = s;  // NaN never wins
    squares += s * s;
  }
  {
    std::lock_guard lock(cells.peak_lock);
    cells.peak = peak;
  }
  {
    std::lock_guard lock(cells.rms_lock);
    // Dividing by at least 1 gives an empty buffer an RMS of 0.
    cells.rms = std::sqrt(squares / static_cast<float>(std::max<std::size_t>(in.size(), 1)));
  }
  // Make room first so that the ring never grows past its reserved size.
  const std::size_t groups = (in.size() + c - 1) / c;
  // Only the newest kMicRingSize groups can survive, so older groups of a large buffer are never
  // averaged: 20000 stereo samples form 10000 groups, and the loop starts at group 1808.
  const std::size_t kept_groups = std::min(groups, kMicRingSize);
  const float divisor = static_cast<float>(c);
  std::lock_guard lock(cells.ring_lock);
  std::vector<float>& ring = cells.ring;
  const std::size_t total = ring.size() + kept_groups;
  // For example, 8000 held plus 500 new makes 8500, so the oldest 308 are erased.
  if (total > kMicRingSize) ring.erase(ring.begin(), ring.begin() + (total - kMicRingSize));
  for (std::size_t g = groups - kept_groups; g < groups; ++g) {
    const std::size_t from = g * c, to = std::min(from + c, in.size());
    float sum = 0.0f;
    for (std::size_t i = from; i < to; ++i) sum += in[i];
    ring.push_back(sum / divisor);
  }
}

std::optional<std::string> MicCapture::open() {
  Outcome<InputStream> opened = InputStream::open_default();
  if (!opened) return opened.error;
  InputStream& stream = *opened.value;
  rate_ = stream.config().sample_rate;
  InputCallbacks callbacks;
  callbacks.capture_f32 = [cells = cells_](const float* in, std::size_t n, unsigned channels) {
    capture_buffer(*cells, std::span<const float>(in, n), channels);
  };
  callbacks.on_error = [](const std::string& error) {
    std::fprintf(stderr, "[kest-mic] stream error: %s\n", error.c_str());
  };
  stream.start(std::move(callbacks));
  stream_ = std::move(*opened.value);
  return std::nullopt;
}

float MicCapture::peak() const {
  std::lock_guard lock(cells_->peak_lock);
  return cells_->peak;
}

float MicCapture::rms() const {
  std::lock_guard lock(cells_->rms_lock);
  return cells_->rms;
}

std::vector<float> MicCapture::snapshot_samples() const {
  std::lock_guard lock(cells_->ring_lock);
  return cells_->ring;
}

void append_recording(std::vector<float>& recording, std::span<const float> samples) {
  recording.insert(recording.end(), samples.begin(), samples.end());
  if (recording.size() > kMicRecordingLimit) {
    // Drops the oldest samples: 95000 held plus 2000 appended makes 97000, so the first 1000 go.
    recording.erase(
        recording.begin(),
        recording.begin() + static_cast<std::ptrdiff_t>(recording.size() - kMicRecordingLimit));
  }
}

std::vector<std::uint8_t> recording_bytes(std::span<const float> recording) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(recording.size() * 4);
  for (float s : recording) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
    // Lowest byte first, so 1.0f (bits 0x3F800000) gives 00 00 80 3F.
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return bytes;
}

}  // namespace kest::audio
