// Music builtins: the music engine's transport and synthesiser, the family's
// shared readers, and the family table. The engine opens on the first
// builtin that needs it (play, volume, note, note_on, patch); the others act
// only on an open engine.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "audio/note_names.hpp"
#include "audio/patch_file.hpp"
#include "builtins/args.hpp"
#include "builtins/music/music_family.hpp"
#include "syntax/utf8.hpp"

namespace kest::builtins::music {

// Opens the output at most once. After a failed attempt, output stays null and open_tried is set,
// so every later call returns null without trying again.
audio::MusicEngine* MusicService::ensure_engine() {
  if (output) return output->engine.get();
  if (open_tried) return nullptr;
  open_tried = true;
  output = audio::open_music_output_or_report();
  return engine();
}

// Returns the name unchanged when stat finds it or there is no script folder. Otherwise it joins
// the name to the script folder and passes the result through lossy_utf8.
std::string resolve_script_path(const Interpreter& in, const std::string& given) {
  struct stat st;
  if (::stat(given.c_str(), &st) == 0 || !in.base_dir) return given;
  return lossy_utf8((std::filesystem::path(*in.base_dir) / given).string());
}

// Returns the count-converted number only when it lies in 0..size-1. For a size of 3, the number 2
// gives 2, while 3 or -1 give no index.
std::optional<std::size_t> list_index(double number, std::size_t size) {
  const std::int64_t i = to_count(number);
  if (i < 0 || static_cast<std::uint64_t>(i) >= size) return std::nullopt;
  return static_cast<std::size_t>(i);
}

// Numbers and text are converted by their own note readers. A missing argument or any other value
// type yields the fallback, and no case reports an error.
std::int32_t arg_as_midi_note(const ValueList& args, std::size_t i, std::int32_t fallback) {
  if (i >= args.size()) return fallback;
  const Value& v = args[i];
  if (v.is_number()) return audio::midi_note_from_number(v.num());
  if (v.is_str()) return audio::midi_note_from_text(v.text(), fallback);
  return fallback;
}

// The whole message is formatted first and then written with a single fwrite, as "what failed
// (given): error".
void report_load_failure(std::string_view what, std::string_view given, std::string_view error) {
  const std::string line = fmt::format("{} failed ({}): {}\n", what, given, error);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

MusicService& service(Interpreter& in) { return in.services.get<MusicService>(); }

// args[i] as a number narrowed to f32; the default when missing.
std::optional<Flow> arg_f32(const ValueList& args, std::size_t i, double fallback, float& out) {
  double d = 0;
  if (auto failure = arg_number(args, i, fallback, d)) return failure;
  out = static_cast<float>(d);
  return std::nullopt;
}

// A patch index: truncated to an unsigned 64-bit integer (negative and NaN give 0).
std::optional<Flow> arg_patch(const ValueList& args, std::size_t i, std::size_t& out) {
  double d = 0;
  if (auto failure = arg_number(args, i, 0, d)) return failure;
  out = static_cast<std::size_t>(to_index(d));
  return std::nullopt;
}

}  // namespace

// The index defaults to 0. A valid index loads that track before playing, while an out-of-range
// one just calls play on whatever the engine already holds. Nothing happens when no engine can be
// opened.
CallResult music_play(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  double index = 0;
  if (auto failure = arg_number(args, 0, 0, index)) return std::move(*failure);
  MusicService& m = service(in);
  audio::MusicEngine* engine = m.ensure_engine();
  if (!engine) return Value::unit();
  if (std::optional<std::size_t> i = list_index(index, m.tracks.size())) {
    const audio::DecodedAudio& track = m.tracks[*i];
    engine->load_track(track.stereo, track.sample_rate);  // copied before the lock
  }
  engine->play();
  return Value::unit();
}

// Pause, stop, seek, position and note_off use engine() instead of ensure_engine(), so they never
// open the output. On an unopened engine they do nothing, and position returns 0.
CallResult music_pause(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  if (audio::MusicEngine* engine = service(in).engine()) engine->pause();
  return Value::unit();
}

CallResult music_stop(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  if (audio::MusicEngine* engine = service(in).engine()) engine->stop();
  return Value::unit();
}

CallResult music_seek(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  float seconds = 0;
  // The argument is checked before the engine, so a bad number is reported even when no engine is
  // open.
  if (auto failure = arg_f32(args, 0, 0, seconds)) return std::move(*failure);
  if (audio::MusicEngine* engine = service(in).engine()) engine->seek(seconds);
  return Value::unit();
}

CallResult music_pos(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  audio::MusicEngine* engine = service(in).engine();
  return Value::number(engine ? static_cast<double>(engine->position()) : 0.0);
}

CallResult music_volume(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  float gain = 0;
  // A missing argument sets the gain to 0.8.
  if (auto failure = arg_f32(args, 0, 0.8, gain)) return std::move(*failure);
  if (audio::MusicEngine* engine = service(in).ensure_engine()) engine->set_volume(gain);
  return Value::unit();
}

// Script arguments come in the order patch, note (default 60), beats (default 0.5), velocity
// (default 0.9). play_note takes velocity before beats.
CallResult music_note(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::size_t patch = 0;
  float beats = 0, velocity = 0;
  if (auto failure = arg_patch(args, 0, patch)) return std::move(*failure);
  // Reading the note cannot fail, so it returns no Flow.
  const std::int32_t note = arg_as_midi_note(args, 1, 60);
  if (auto failure = arg_f32(args, 2, 0.5, beats)) return std::move(*failure);
  if (auto failure = arg_f32(args, 3, 0.9, velocity)) return std::move(*failure);
  if (audio::MusicEngine* engine = service(in).ensure_engine()) {
    engine->play_note(patch, note, velocity, beats);
  }
  return Value::unit();
}

CallResult music_note_on(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::size_t patch = 0;
  float velocity = 0;
  if (auto failure = arg_patch(args, 0, patch)) return std::move(*failure);
  const std::int32_t note = arg_as_midi_note(args, 1, 60);
  if (auto failure = arg_f32(args, 2, 0.9, velocity)) return std::move(*failure);
  if (audio::MusicEngine* engine = service(in).ensure_engine())
    engine->note_on(patch, note, velocity);
  return Value::unit();
}

CallResult music_note_off(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::size_t patch = 0;
  if (auto failure = arg_patch(args, 0, patch)) return std::move(*failure);
  const std::int32_t note = arg_as_midi_note(args, 1, 60);
  if (audio::MusicEngine* engine = service(in).engine()) engine->note_off(patch, note);
  return Value::unit();
}

// The engine is opened before the file is parsed. Either no engine or a parse failure returns -1,
// and the failure message shows the name as given, not the resolved path. Success returns the
// index from add_patch.
CallResult music_patch(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const std::string given = arg_display_or_default(args, 0, "");
  const std::string path = resolve_script_path(in, given);
  audio::MusicEngine* engine = service(in).ensure_engine();
  if (!engine) return Value::number(-1);
  audio::Outcome<audio::Patch> patch = audio::parse_patch(path);
  if (!patch) {
    report_load_failure("music_patch", given, patch.error);
    return Value::number(-1);
  }
  return Value::number(static_cast<double>(engine->add_patch(std::move(*patch.value))));
}

}  // namespace kest::builtins::music

namespace kest::builtins {
namespace {

using namespace music;

// clang-format off
constexpr BuiltinEntry kMusicBuiltins[] = {
    {BuiltinId::music_duration, music_duration},
    {BuiltinId::music_grade_name, music_grade_name},
    {BuiltinId::music_hz, music_hz},
    {BuiltinId::music_judge, music_judge},
    {BuiltinId::music_load, music_load},
    {BuiltinId::music_lrc, music_lrc},
    {BuiltinId::music_lyric, music_lyric},
    {BuiltinId::music_midi_bars, music_midi_bars},
    {BuiltinId::music_midi_count, music_midi_count},
    {BuiltinId::music_midi_load, music_midi_load},
    {BuiltinId::music_midi_notes, music_midi_notes},
    {BuiltinId::music_note, music_note},
    {BuiltinId::music_note_name, music_note_name},
    {BuiltinId::music_note_off, music_note_off},
    {BuiltinId::music_note_on, music_note_on},
    {BuiltinId::music_patch, music_patch},
    {BuiltinId::music_pause, music_pause},
    {BuiltinId::music_play, music_play},
    {BuiltinId::music_pos, music_pos},
    {BuiltinId::music_seek, music_seek},
    {BuiltinId::music_stop, music_stop},
    {BuiltinId::music_volume, music_volume},
};
// clang-format on

}  // namespace

// The table also lists music builtins defined outside this file, such as music_load and
// music_lyric.
std::span<const BuiltinEntry> music_builtins() { return kMusicBuiltins; }

}  // namespace kest::builtins
