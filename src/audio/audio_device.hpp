// The audio device layer: the default output device through SDL2, opened with
// the device's own configuration (rate, channels, f32 or s16 samples). Shared
// by the sound-effect engine, the music engine and, later, the microphone.
//
// Callbacks run on the device's worker thread. The data callback gets the
// interleaved buffer of the format the stream was opened with; the error
// callback gets a line of text once when the device goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/outcome.hpp"

namespace kest::audio {

enum class DeviceSampleFormat { F32, S16 };

struct StreamConfig {
  std::uint32_t sample_rate = 0;
  unsigned channels = 0;
  DeviceSampleFormat format = DeviceSampleFormat::F32;
};

struct OutputCallbacks {
  std::function<void(float* out, std::size_t frames, unsigned channels)> render_f32;
  std::function<void(std::int16_t* out, std::size_t frames, unsigned channels)> render_s16;
  std::function<void(const std::string& error)> on_error;
};

// Name of the device layer, leading the stream-error line.
inline constexpr const char* kDeviceLayerName = "SDL";

// The failure text of open_default() when there is no output device at all.
inline constexpr const char* kNoDefaultOutputText = "no default audio output device";

// Keeps ALSA from printing its own diagnostics (for example on a machine
// without a sound card) and FFmpeg from logging. Idempotent.
void silence_library_logs();

// An open output stream. It starts paused and silent; start() installs the
// callbacks and lets the device pull. Destruction stops and closes it.
class OutputStream {
 public:
  // Opens the default output device with its default configuration.
  static Outcome<OutputStream> open_default();

  OutputStream(OutputStream&&) noexcept;
  OutputStream& operator=(OutputStream&&) noexcept;
  ~OutputStream();

  const StreamConfig& config() const;
  void start(OutputCallbacks callbacks);

  struct Impl;

 private:
  explicit OutputStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kest::audio
