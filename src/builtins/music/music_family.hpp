// The music family's shared state and readers: the music output (opened once,
// on first need), the decoded tracks, lyric tracks and MIDI songs that
// scripts hold by index. The analysis builtins read the same tracks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/decode_audio.hpp"
#include "audio/lyrics.hpp"
#include "audio/midi_song.hpp"
#include "audio/music_engine.hpp"
#include "builtins/family.hpp"
#include "runtime/services.hpp"

namespace kest::builtins::music {

struct MusicService : Service {
  std::optional<audio::MusicOutput> output;
  bool open_tried = false;
  // Lists that only grow: an entry's index is its position for the whole run.
  std::vector<audio::DecodedAudio> tracks;
  std::vector<audio::LyricTrack> lyrics;
  std::vector<audio::MidiSong> midi_songs;

  // The engine when it is open; null otherwise.
  audio::MusicEngine* engine() { return output ? output->engine.get() : nullptr; }
  // Opens the engine on the first call only (a failure is reported once on
  // standard error); null when it is not open.
  audio::MusicEngine* ensure_engine();
};

// The path to open for a path a script gave: relative to the base directory
// of the module being registered when nothing exists at the given path.
std::string resolve_script_path(const Interpreter& in, const std::string& given);

// A list index: truncated toward zero (saturating, NaN 0); none when negative
// or not below `size`.
std::optional<std::size_t> list_index(double number, std::size_t size);

// A note argument: a number truncated, a note name or numeric text; anything
// else, and a missing argument, gives the default. Never fails.
std::int32_t arg_as_midi_note(const ValueList& args, std::size_t i, std::int32_t fallback);

// Prints "<what> failed (<given>): <error>" on standard error.
void report_load_failure(std::string_view what, std::string_view given, std::string_view error);

// The arms, by file.
CallResult music_play(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_pause(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_stop(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_seek(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_pos(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_volume(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_note(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_note_on(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_note_off(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_patch(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult music_load(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_duration(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_lrc(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_lyric(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_midi_load(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_midi_count(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_midi_notes(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_midi_bars(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult music_note_name(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_hz(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_judge(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_grade_name(Interpreter&, std::string_view, ValueList&, std::uint8_t);

}  // namespace kest::builtins::music
