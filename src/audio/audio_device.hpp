// The audio device layer: the default output device through SDL2, opened with
// the device's own configuration (rate, channels, f32 or s16 samples), shared
// by the sound-effect engine and the music engine; and the default input
// device (f32 samples at its own rate and channel count) for the microphone.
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
// without a sound card). Idempotent. FFmpeg is silenced when it is loaded.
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

struct InputCallbacks {
  // One interleaved buffer of `samples` values (all channels).
  std::function<void(const float* in, std::size_t samples, unsigned channels)> capture_f32;
  std::function<void(const std::string& error)> on_error;
};

// The failure text of InputStream::open_default() when audio cannot start at all.
inline constexpr const char* kNoDefaultInputText = "no default audio input device";

// What an input stream asks for when the driver does not tell the default
// input configuration (ALSA, the disk and dummy drivers): the driver may
// change rate and channel count; samples always arrive as f32.
inline constexpr std::uint32_t kInputRequestRate = 44100;
inline constexpr unsigned kInputRequestChannels = 2;

// An open input stream. It starts paused; start() installs the callbacks and
// lets the device deliver. Destruction stops the worker (waiting for a
// callback in progress) and closes the device.
class InputStream {
 public:
  // Opens the default input device with its default configuration and the
  // device's default buffer size, samples converted to f32.
  static Outcome<InputStream> open_default();

  InputStream(InputStream&&) noexcept;
  InputStream& operator=(InputStream&&) noexcept;
  ~InputStream();

  const StreamConfig& config() const;
  void start(InputCallbacks callbacks);

  struct Impl;

 private:
  explicit InputStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kest::audio
