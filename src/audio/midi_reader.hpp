// Our reader of standard MIDI files (format 0, 1 and 2; running status; meta
// and system-exclusive events skipped except tempo; SMPTE or metrical
// division) and of the RIFF "RMID" wrapper around one. It keeps only what
// the song builder needs: note events and tempo changes, at absolute ticks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/outcome.hpp"

namespace kest::audio {

enum class MidiEventKind : std::uint8_t { NoteOn, NoteOff, Tempo };

struct MidiEvent {
  std::uint64_t tick = 0;  // absolute within its track
  MidiEventKind kind = MidiEventKind::NoteOn;
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;  // note-on velocity; 0 for note-off
  std::uint32_t tempo = 0;    // microseconds per quarter note (Tempo)
};

struct MidiTiming {
  bool smpte = false;
  std::uint16_t ticks_per_quarter = 0;  // metrical timing, never 0
  std::uint8_t frames_per_second = 0;   // SMPTE: 24, 25, 29 (meaning 29.97) or 30
  std::uint8_t ticks_per_frame = 0;     // SMPTE, never 0
};

struct MidiFile {
  std::uint16_t format = 0;
  MidiTiming timing;
  std::vector<std::vector<MidiEvent>> tracks;  // in file order
};

// Parses a standard MIDI file or an RMID wrapper. Errors are the reader's
// own description (the caller adds "midi parse: ").
Outcome<MidiFile> parse_midi_bytes(std::string_view bytes);

}  // namespace kest::audio
