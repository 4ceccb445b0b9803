// Music builtins over loaded material: decoded tracks, lyric tracks and MIDI
// songs, each appended to its list and read back by index. A file that cannot
// be loaded gives one line on standard error and -1, never a script error.
#include <utility>

#include "audio/text_scan.hpp"
#include "builtins/args.hpp"
#include "builtins/music/music_family.hpp"

namespace kest::builtins::music {
namespace {

// Each arm reaches the MusicService through this call. The header says the analysis builtins read
// the same tracks, so a track index handed out here can also be used there.
MusicService& service(Interpreter& in) { return in.services.get<MusicService>(); }

// The index argument at 0 (default 0) against a list of `size` entries.
std::optional<Flow> arg_list_index(const ValueList& args, std::size_t size,
                                   std::optional<std::size_t>& out) {
  double d = 0;
  // A non-number index argument returns the reader's failure for the arm to pass on. Otherwise
  // `out` is set and no failure is returned. For example, 2.9 against 3 entries gives index 2,
  // while 3 against 3 entries leaves `out` empty.
  if (auto failure = arg_number(args, 0, 0, d)) return failure;
  out = list_index(d, size);
  return std::nullopt;
}

template <class T>
Value appended(std::vector<T>& list, T item) {
  list.push_back(std::move(item));
  // The number returned is the new entry's position: an empty list yields 0, and a list of 4
  // yields 4. The lists only grow, so this index stays valid for the rest of the run.
  return Value::number(static_cast<double>(list.size() - 1));
}

}  // namespace

CallResult music_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // A missing path argument becomes the empty string and is resolved and decoded like any other
  // path.
  const std::string given = arg_display_or_default(args, 0, "");
  audio::Outcome<audio::DecodedAudio> track =
      audio::decode_audio_file(resolve_script_path(in, given));
  if (!track) {
    report_load_failure("music_load", given, track.error);
    // -1 can never be an index, so a script can tell a failed load from track 0. Nothing is
    // appended on failure, so later indexes stay dense.
    return Value::number(-1);
  }
  return appended(service(in).tracks, std::move(*track.value));
}

CallResult music_duration(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  MusicService& m = service(in);
  std::optional<std::size_t> i;
  if (auto failure = arg_list_index(args, m.tracks.size(), i)) return std::move(*failure);
  // An index out of range gives a duration of 0 rather than an error. This includes any index when
  // no track is loaded.
  return Value::number(i ? static_cast<double>(m.tracks[*i].duration) : 0.0);
}

CallResult music_lrc(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const std::string given = arg_display_or_default(args, 0, "");
  audio::Outcome<std::string> text = audio::read_text_file(resolve_script_path(in, given));
  if (!text) {
    report_load_failure("music_lrc", given, text.error);
    return Value::number(-1);
  }
  // Reading the file and parsing it can fail separately. Each failure prints its own error under
  // the same builtin name.
  audio::Outcome<audio::LyricTrack> track = audio::parse_lrc(*text.value);
  if (!track) {
    report_load_failure("music_lrc", given, track.error);
    return Value::number(-1);
  }
  return appended(service(in).lyrics, std::move(*track.value));
}

CallResult music_lyric(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  MusicService& m = service(in);
  std::optional<std::size_t> i;
  if (auto failure = arg_list_index(args, m.lyrics.size(), i)) return std::move(*failure);
  double t = 0;
  // The time argument is read before the index is tested, so a non-number time is a script error
  // even for a missing lyric track.
  if (auto failure = arg_number(args, 1, 0, t)) return std::move(*failure);
  if (!i) return Value::str("");
  // The time is narrowed to float for the lyric lookup.
  return Value::str(audio::lyric_line_at(m.lyrics[*i], static_cast<float>(t)));
}

CallResult music_midi_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const std::string given = arg_display_or_default(args, 0, "");
  audio::Outcome<audio::MidiSong> song = audio::load_midi_file(resolve_script_path(in, given));
  if (!song) {
    report_load_failure("music_midi_load", given, song.error);
    return Value::number(-1);
  }
  return appended(service(in).midi_songs, std::move(*song.value));
}

CallResult music_midi_count(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  MusicService& m = service(in);
  std::optional<std::size_t> i;
  if (auto failure = arg_list_index(args, m.midi_songs.size(), i)) return std::move(*failure);
  // An out-of-range index counts 0 notes.
  return Value::number(i ? static_cast<double>(m.midi_songs[*i].notes.size()) : 0.0);
}

namespace {

// start, key (and duration) per note, in song order.
CallResult midi_note_list(Interpreter& in, ValueList& args, bool with_duration) {
  MusicService& m = service(in);
  std::optional<std::size_t> i;
  if (auto failure = arg_list_index(args, m.midi_songs.size(), i)) return std::move(*failure);
  ValueList out;
  if (i) {
    const std::vector<audio::MidiNote>& notes = m.midi_songs[*i].notes;
    // Each note adds two values, or three when durations are included. A song of 10 notes
    // therefore gives a flat list of 20 or 30 numbers.
    out.reserve(notes.size() * (with_duration ? 3 : 2));
    for (const audio::MidiNote& n : notes) {
      out.push_back(Value::number(static_cast<double>(n.start)));
      out.push_back(Value::number(n.key));
      if (with_duration) out.push_back(Value::number(static_cast<double>(n.duration)));
    }
  }
  // An out-of-range index gives an empty list.
  return Value::list(std::move(out));
}

}  // namespace

CallResult music_midi_notes(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // This list holds only start and key for each note.
  return midi_note_list(in, args, false);
}

CallResult music_midi_bars(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // This is the same flat list with each note's duration after its key.
  return midi_note_list(in, args, true);
}

}  // namespace kest::builtins::music
