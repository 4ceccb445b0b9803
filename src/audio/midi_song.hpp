// MIDI import: the notes of a standard MIDI file with start and length in
// seconds (tempo map, note pairing, ordering), built on our own file reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/midi_reader.hpp"
#include "audio/outcome.hpp"

namespace kest::audio {

struct MidiNote {
  float start = 0;     // seconds from the start of the song
  float duration = 0;  // seconds, never negative
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  std::uint8_t channel = 0;
};

struct MidiSong {
  std::vector<MidiNote> notes;  // sorted by start, stable
  float end = 0;                // latest note-off time; 0 without notes
};

// Timing and pairing of a parsed file: tempo changes of all tracks form one
// map; overlapping notes of one key and channel pair last in, first out;
// notes never pair across tracks; unfinished notes are dropped.
MidiSong build_midi_song(const MidiFile& file);

// Reads and builds. Errors: "<path>: <os error>" and "midi parse: <why>".
Outcome<MidiSong> load_midi_file(const std::string& path);
// The same on bytes already in memory ("midi parse: <why>" only).
Outcome<MidiSong> parse_midi_song(std::string_view bytes);

}  // namespace kest::audio
