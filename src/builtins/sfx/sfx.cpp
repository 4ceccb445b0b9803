// Sound-effect builtins: blips, spatial effects, tones, morph notes, the
// sample bank and its voices, the background track, the effect settings and
// the listener. Each arm reads all its arguments first (a number that cannot
// be converted fails the call before the engine is touched), then sends one
// command to the engine; without an audio output it returns its neutral result.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "audio/decode_audio.hpp"
#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/sfx/sfx_family.hpp"

namespace kest::builtins {
namespace {

using audio::AudioEngine;

// Reads numeric arguments by position. The first failed conversion is kept
// and every later read gives its default, so an arm reads all its arguments
// and then returns the failure, if any, before it calls the engine.
class NumberArgs {
 public:
  explicit NumberArgs(const ValueList& args) : args_(args) {}

  double number(std::size_t i, double fallback) {
    double out = fallback;
    if (failure_) return fallback;
    failure_ = arg_number(args_, i, fallback, out);
    return failure_ ? fallback : out;
  }
  float f32(std::size_t i, double fallback) { return static_cast<float>(number(i, fallback)); }
  // Truncated toward zero; negative and NaN give 0, the top saturates.
  std::uint64_t count(std::size_t i) { return to_index(number(i, 0)); }
  bool flag(std::size_t i) { return number(i, 0) > 0.5; }

  bool failed() const { return failure_.has_value(); }
  CallResult take_failure() { return std::move(*failure_); }

 private:
  const ValueList& args_;
  std::optional<Flow> failure_;
};

AudioEngine* engine_of(Interpreter& in) { return in.services.get<SfxOutput>().engine(); }

audio::SfxWave wave_arg(const ValueList& args, std::size_t i) {
  return audio::parse_waveform_name(arg_display_or_default(args, i, "sine"));
}

// Clamped into [0, top] and truncated; NaN gives 0.
template <class T>
T clamp_truncate(double d, double top) {
  if (std::isnan(d)) return 0;
  return static_cast<T>(std::clamp(d, 0.0, top));
}

CallResult audio_volume(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float gain = r.f32(0, 0.7);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_master_volume(gain);
  return Value::unit();
}

// Only a text first argument names a file, used as given (no base directory).
CallResult audio_bgm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  if (args.empty() || !args[0].is_str()) return Value::unit();
  NumberArgs r(args);
  const float gain = r.f32(1, 0.5);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->load_bgm_wav(args[0].text(), gain);
  return Value::unit();
}

CallResult audio_bgm_volume(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float gain = r.f32(0, 0.5);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_bgm_volume(gain);
  return Value::unit();
}

CallResult audio_fx_reverb(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float mix = r.f32(0, 0.3);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_reverb_mix(mix);
  return Value::unit();
}

CallResult audio_fx_delay(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float seconds = r.f32(0, 0.3);
  const float feedback = r.f32(1, 0.3);
  const float mix = r.f32(2, 0.3);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_delay(seconds, feedback, mix);
  return Value::unit();
}

CallResult audio_fx_lowpass(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float amount = r.f32(0, 1);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_lowpass(amount);
  return Value::unit();
}

CallResult audio_listener(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float yaw_cos = r.f32(0, 1);
  const float yaw_sin = r.f32(1, 0);
  const float pitch_cos = r.f32(2, 1);
  const float pitch_sin = r.f32(3, 0);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_listener(yaw_cos, yaw_sin, pitch_cos, pitch_sin);
  return Value::unit();
}

// Ends effect voices, morph notes and sample voices; blips, tones and the
// background track go on.
CallResult audio_stop_sfx(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  if (AudioEngine* e = engine_of(in)) e->stop_all_sfx();
  return Value::unit();
}

CallResult audio_blip(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float freq = r.f32(0, 660);
  const float dur = r.f32(1, 0.08);
  const audio::SfxWave wave = wave_arg(args, 2);
  const float amp = r.f32(3, 0.25);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->play_blip(wave, freq, amp, dur);
  return Value::unit();
}

CallResult audio_sfx(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float x = r.f32(0, 0);
  const float y = r.f32(1, 0);
  const float z = r.f32(2, 0);
  const float wobble = r.f32(3, 1);
  const float freq = r.f32(4, 440);
  const float amp = r.f32(5, 0.3);
  const float dur = r.f32(6, 0.15);
  const audio::SfxWave wave = wave_arg(args, 7);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->play_sfx(wave, x, y, z, wobble, freq, amp, dur);
  return Value::unit();
}

// Once set, a slot sounds for the rest of the run with its latest parameters.
CallResult audio_tone(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t slot = r.count(0);
  audio::ToneParams p;
  p.x = r.f32(1, 0);
  p.y = r.f32(2, 0);
  p.z = r.f32(3, 0);
  p.wobble = r.f32(4, 1);
  p.freq = r.f32(5, 220);
  p.amp = r.f32(6, 0.15);
  p.vib_rate = r.f32(7, 0.5);
  p.vib_depth = r.f32(8, 0.02);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->set_tone(slot, p);
  return Value::unit();
}

// Position 3 is passed on but has no effect; the kind is limited to 0..3.
CallResult morph_note(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const float x = r.f32(0, 0);
  const float y = r.f32(1, 0);
  const float z = r.f32(2, 0);
  const float unused = r.f32(3, 1);
  const float freq = r.f32(4, 220);
  const float amp = r.f32(5, 0.3);
  const float decay = r.f32(6, 0.6);
  const auto kind = clamp_truncate<std::uint8_t>(r.number(7, 0), 3);
  const float extra = r.f32(8, 0);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) {
    e->play_morph_note(kind, x, y, z, unused, freq, amp, decay, extra);
  }
  return Value::unit();
}

// Decodes the whole file before the engine is asked for, so a missing output
// still reports a bad file; the bank index, or -1.
CallResult audio_sample_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const std::string name = arg_display_or_default(args, 0, "");
  audio::Outcome<audio::DecodedAudio> decoded =
      audio::decode_audio_file(resolve_script_path(in, name));
  if (!decoded) {
    fmt::print(stderr, "audio_sample_load failed ({}): {}\n", name, decoded.error);
    return Value::number(-1);
  }
  AudioEngine* e = engine_of(in);
  if (!e) return Value::number(-1);
  const std::uint64_t index =
      e->add_sample(std::move(decoded.value->mono), decoded.value->sample_rate);
  return Value::number(static_cast<double>(index));
}

// A positioned voice; position 4 (shape) is kept with the voice and unused.
CallResult audio_sample_play(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.count(0);
  const float x = r.f32(1, 0);
  const float y = r.f32(2, 0);
  const float z = r.f32(3, 0);
  const float shape = r.f32(4, 1);
  const float gain = r.f32(5, 1);
  const bool looping = r.flag(6);
  if (r.failed()) return r.take_failure();
  AudioEngine* e = engine_of(in);
  if (!e) return Value::number(0);
  return Value::number(e->play_sample(index, x, y, z, shape, gain, looping));
}

CallResult audio_sample_play_flat(Interpreter& in, std::string_view, ValueList& args,
                                  std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.count(0);
  const float gain = r.f32(1, 1);
  const bool looping = r.flag(2);
  if (r.failed()) return r.take_failure();
  AudioEngine* e = engine_of(in);
  if (!e) return Value::number(0);
  return Value::number(e->play_sample_flat(index, gain, looping));
}

CallResult audio_sample_stop(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const auto id = clamp_truncate<std::uint32_t>(r.number(0, 0), 4294967295.0);
  if (r.failed()) return r.take_failure();
  if (AudioEngine* e = engine_of(in)) e->stop_sample_voice(id);
  return Value::unit();
}

// Seconds; 0 for an index outside the bank.
CallResult audio_sample_duration(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  const std::uint64_t index = r.count(0);
  if (r.failed()) return r.take_failure();
  AudioEngine* e = engine_of(in);
  if (!e) return Value::number(0);
  return Value::number(e->sample_duration(index));
}

// One or two preset blips; the name is compared exactly.
CallResult ui_sound(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const std::string name = arg_display_or_default(args, 0, "click");
  if (AudioEngine* e = engine_of(in)) e->play_ui_sound(name);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kSfxBuiltins[] = {
    {BuiltinId::audio_bgm, audio_bgm},
    {BuiltinId::audio_bgm_volume, audio_bgm_volume},
    {BuiltinId::audio_blip, audio_blip},
    {BuiltinId::audio_fx_delay, audio_fx_delay},
    {BuiltinId::audio_fx_lowpass, audio_fx_lowpass},
    {BuiltinId::audio_fx_reverb, audio_fx_reverb},
    {BuiltinId::audio_listener, audio_listener},
    {BuiltinId::audio_sample_duration, audio_sample_duration},
    {BuiltinId::audio_sample_load, audio_sample_load},
    {BuiltinId::audio_sample_play, audio_sample_play},
    {BuiltinId::audio_sample_play_flat, audio_sample_play_flat},
    {BuiltinId::audio_sample_stop, audio_sample_stop},
    {BuiltinId::audio_sfx, audio_sfx},
    {BuiltinId::audio_stop_sfx, audio_stop_sfx},
    {BuiltinId::audio_tone, audio_tone},
    {BuiltinId::audio_volume, audio_volume},
    {BuiltinId::morph_note, morph_note},
    {BuiltinId::ui_sound, ui_sound},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> sfx_builtins() { return kSfxBuiltins; }

}  // namespace kest::builtins
