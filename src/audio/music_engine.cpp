/*
 * Implements the engine's transport commands, its rendering and the set-up of its output stream.
 * Each command locks the mutex and edits the shared MusicState. The output callbacks call
 * render_f32 or render_s16, which try the lock once per buffer. For each frame, render_music_frame
 * mixes the interpolated track sample with one synthesiser sample, applies the master gain and
 * passes the result through tanh. The track advances by its own rate over the device rate on every
 * device frame, so a 44100 Hz track on a 48000 Hz device moves about 0.919 frames each time.
 */
#include "audio/music_engine.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

namespace kest::audio {
namespace {

float tanh_f32(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }

// NaN maps to the lower bound.
float clamp_low(float x, float lo, float hi) {
  // Written as !(x > lo) so that NaN, which fails every comparison, takes the lower bound;
  // clamp_low(3, 0, 2) gives 2 and clamp_low(-1, 0, 2) gives 0.
  if (!(x > lo)) return lo;
  return x < hi ? x : hi;
}

// Linear interpolation between stereo frames i and i + 1. The samples vector holds n / 2 frames
// interleaved as L, R, so frame i starts at index 2i; position 10.25 mixes frames 10 and 11 with f
// = 0.25.
StereoFrame render_track(MusicState& s) {
  if (s.state != TransportState::Playing || !s.track) return {};
  MusicTrack& t = *s.track;
  const std::vector<float>& samples = *t.samples;
  const std::size_t n = samples.size();
  // Fewer than two whole frames leaves no pair to interpolate between.
  if (n < 4) return {};
  const std::size_t m = n / 2;
  // The position is never negative; past the end it may be too large to convert.
  const bool inside = t.position < static_cast<double>(m);
  const std::size_t i = inside ? static_cast<std::size_t>(t.position) : m;
  // Frame i + 1 must exist, so the track stops one frame before the end. The position is kept, so
  // a later play() stops again on the next frame unless stop or seek moves it back.
  if (i + 1 >= m) {
    s.state = TransportState::Stopped;  // the track has ended; the position stays
    return {};
  }
  const auto f = static_cast<float>(t.position - static_cast<double>(i));
  const float* a = &samples[2 * i];
  StereoFrame out;
  out.left = (a[0] + (a[2] - a[0]) * f) * t.gain;
  out.right = (a[1] + (a[3] - a[1]) * f) * t.gain;
  // Resamples by stepping rate / device_rate track frames per device frame.
  t.position += static_cast<double>(t.rate) / static_cast<double>(s.device_rate);
  return out;
}

}  // namespace

StereoFrame render_music_frame(MusicState& s) {
  const StereoFrame track = render_track(s);
  const float y = s.synth.render_sample();
  // The synthesiser sample goes to both channels; tanh keeps the output within -1..1 at any gain
  // up to 2 and any sum.
  return StereoFrame{tanh_f32((track.left + y) * s.gain), tanh_f32((y + track.right) * s.gain)};
}

void MusicEngine::play() {
  std::lock_guard lock(mutex_);
  // Only Stopped becomes Playing; NoTrack stays as it is, which keeps Playing tied to a present
  // track.
  if (state_.state == TransportState::Stopped) state_.state = TransportState::Playing;
}

void MusicEngine::pause() {
  std::lock_guard lock(mutex_);
  // Pausing keeps the position, so play resumes where it left off.
  if (state_.state == TransportState::Playing) state_.state = TransportState::Stopped;
}

void MusicEngine::stop() {
  std::lock_guard lock(mutex_);
  if (state_.state == TransportState::NoTrack) return;
  state_.state = TransportState::Stopped;
  // The track is present here because the state is not NoTrack.
  state_.track->position = 0;
}

void MusicEngine::seek(float seconds) {
  std::lock_guard lock(mutex_);
  if (state_.state == TransportState::NoTrack) return;
  // Negative times and NaN both fail the > test and seek to the start.
  const double s = seconds > 0.0f ? static_cast<double>(seconds) : 0.0;  // NaN counts as 0
  // Seconds to track frames: 2.5 s at 44100 Hz gives 110250.
  state_.track->position = static_cast<double>(state_.track->rate) * s;
}

float MusicEngine::position() {
  std::lock_guard lock(mutex_);
  // A rate of 0 would divide by zero, so it reads as position 0.
  if (state_.state == TransportState::NoTrack || state_.track->rate == 0) return 0.0f;
  return static_cast<float>(state_.track->position / static_cast<double>(state_.track->rate));
}

void MusicEngine::set_volume(float gain) {
  std::lock_guard lock(mutex_);
  state_.gain = clamp_low(gain, 0.0f, 2.0f);
}

void MusicEngine::load_track(std::vector<float> stereo, std::uint32_t rate) {
  // Made before the lock is taken; the old track is freed after it is let go.
  auto samples = std::make_shared<const std::vector<float>>(std::move(stereo));
  std::optional<MusicTrack> old;
  {
    std::lock_guard lock(mutex_);
    // Moving the old track out lets its destructor, which may drop the last reference to its
    // samples, run after the locked block ends.
    old = std::move(state_.track);
    state_.track = MusicTrack{std::move(samples), 0.0, rate, 1.0f};
    state_.state = TransportState::Stopped;
  }
}

std::size_t MusicEngine::add_patch(Patch patch) {
  std::lock_guard lock(mutex_);
  return state_.synth.add_patch(std::move(patch));
}

void MusicEngine::note_on(std::size_t patch, std::int32_t note, float velocity) {
  std::lock_guard lock(mutex_);
  state_.synth.note_on(patch, note, velocity);
}

void MusicEngine::note_off(std::size_t patch, std::int32_t note) {
  std::lock_guard lock(mutex_);
  state_.synth.note_off(patch, note);
}

void MusicEngine::play_note(std::size_t patch, std::int32_t note, float velocity, float beats) {
  std::lock_guard lock(mutex_);
  state_.synth.play_note(patch, note, velocity, beats);
}

template <class Out, class Convert>
void MusicEngine::render_interleaved(Out* out, std::size_t frames, unsigned channels,
                                     Convert convert) {
  // A channel count of 0 is written as one channel per frame.
  const std::size_t width = channels == 0 ? 1 : channels;
  // The audio thread never blocks: if a command holds the lock, the whole buffer is zeroed
  // instead.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    for (std::size_t i = 0; i < frames * width; ++i) out[i] = Out{};
    return;
  }
  for (std::size_t f = 0; f < frames; ++f) {
    const StereoFrame frame = render_music_frame(state_);
    Out* group = out + f * width;
    group[0] = convert(frame.left);
    // A mono device gets only the left channel; extra channels beyond two are zero.
    if (channels >= 2) group[1] = convert(frame.right);
    for (std::size_t c = 2; c < width; ++c) group[c] = Out{};
  }
}

void MusicEngine::render_f32(float* out, std::size_t frames, unsigned channels) {
  render_interleaved(out, frames, channels, [](float v) { return v; });
}

void MusicEngine::render_s16(std::int16_t* out, std::size_t frames, unsigned channels) {
  // NaN becomes 0; everything else is scaled, clamped and truncated.
  render_interleaved(out, frames, channels, [](float v) {
    // Checked first because clamp_low would send NaN to -32768.
    if (std::isnan(v)) return std::int16_t{0};
    // 0.5 scales to 16383.5 and truncates to 16383; -1 gives -32767.
    const float scaled = clamp_low(v * 32767.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(scaled);
  });
}

Outcome<MusicOutput> open_music_output() {
  Outcome<OutputStream> stream = OutputStream::open_default();
  if (!stream) {
    // The device layer's text for a missing default output is reported as "no output device".
    return Outcome<MusicOutput>::fail(stream.error == kNoDefaultOutputText ? "no output device"
                                                                           : stream.error);
  }
  // The callbacks and the returned MusicOutput share the engine, so it outlives whichever is
  // released first.
  auto engine = std::make_shared<MusicEngine>(stream.value->config().sample_rate);
  OutputCallbacks callbacks;
  callbacks.render_f32 = [engine](float* out, std::size_t frames, unsigned channels) {
    engine->render_f32(out, frames, channels);
  };
  callbacks.render_s16 = [engine](std::int16_t* out, std::size_t frames, unsigned channels) {
    engine->render_s16(out, frames, channels);
  };
  callbacks.on_error = [](const std::string& error) {
    std::fprintf(stderr, "kest-music stream error: %s\n", error.c_str());
  };
  // The stream starts before returning, so callbacks may already be running when the caller gets
  // the engine.
  stream.value->start(std::move(callbacks));
  return Outcome<MusicOutput>::ok(MusicOutput{std::move(engine), std::move(*stream.value)});
}

std::optional<MusicOutput> open_music_output_or_report() {
  Outcome<MusicOutput> out = open_music_output();
  if (!out) {
    std::fprintf(stderr, "music engine init failed (no music playback): %s\n", out.error.c_str());
    return std::nullopt;
  }
  return std::move(out.value);
}

}  // namespace kest::audio
