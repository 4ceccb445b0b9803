/*
 * Ties the sound-effect engine to the default output device: the engine is built at the rate the
 * device settled on, and the stream's callbacks render from it.
 */
#include "audio/audio_output.hpp"

#include <cstdio>
#include <utility>

namespace kest::audio {

Outcome<AudioOutput> open_audio_output() {
  Outcome<OutputStream> stream = OutputStream::open_default();
  if (!stream) return Outcome<AudioOutput>::fail(std::move(stream.error));
  auto engine = std::make_shared<AudioEngine>(stream.value->config().sample_rate);
  OutputCallbacks callbacks;
  // Each callback keeps its own reference to the engine, so the engine stays alive while the
  // stream can still call it.
  callbacks.render_f32 = [engine](float* out, std::size_t frames, unsigned channels) {
    engine->render_f32(out, frames, channels);
  };
  callbacks.render_s16 = [engine](std::int16_t* out, std::size_t frames, unsigned channels) {
    engine->render_s16(out, frames, channels);
  };
  callbacks.on_error = [](const std::string& error) {
    std::fprintf(stderr, "%s stream error: %s\n", kDeviceLayerName, error.c_str());
  };
  stream.value->start(std::move(callbacks));
  // The stream is started before it is moved into the result.
  return Outcome<AudioOutput>::ok(AudioOutput{std::move(engine), std::move(*stream.value)});
}

std::optional<AudioOutput> open_audio_output_or_report() {
  Outcome<AudioOutput> out = open_audio_output();
  if (!out) {
    std::fprintf(stderr, "audio init failed (no sound): %s\n", out.error.c_str());
    return std::nullopt;
  }
  return std::move(out.value);
}

}  // namespace kest::audio
