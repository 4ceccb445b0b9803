// MIDI import from byte-built files: timing under tempo maps and SMPTE
// division, note pairing, ordering, the RMID wrapper and malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/midi_song.hpp"
#include "midi_fixtures.hpp"

namespace kest::audio {
namespace {

using fixtures::midi_file;
using fixtures::MidiTrackBytes;

// Uses EXPECT rather than ASSERT so a failed parse is recorded and an empty MidiSong is returned,
// which the callers' size assertions then reject.
MidiSong song_of(const std::string& bytes) {
  Outcome<MidiSong> song = parse_midi_song(bytes);
  EXPECT_TRUE(song) << song.error;
  return song ? *song.value : MidiSong{};
}

// With no tempo event the default is 500000 us per quarter. At 480 ticks per quarter, the note-on
// at tick 480 is 0.5 s and the note-off at tick 960 gives a 0.5 s duration. The track end at tick
// 960 gives end 1.0.
TEST(MidiImport, FormatOneWithoutTempoRunsAt120BeatsPerMinute) {
  MidiTrackBytes conductor;
  // The first track carries only its end-of-track event.
  conductor.end();
  MidiTrackBytes t;
  t.on(480, 0, 60).off(480, 0, 60).end();
  const MidiSong song = song_of(midi_file(1, 480, {conductor, t}));
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_FLOAT_EQ(song.notes[0].start, 0.5f);
  EXPECT_FLOAT_EQ(song.notes[0].duration, 0.5f);
  EXPECT_EQ(song.notes[0].key, 60);
  EXPECT_EQ(song.notes[0].velocity, 100);
  EXPECT_FLOAT_EQ(song.end, 1.0f);
}

TEST(MidiImport, TempoChangeInAnotherTrackAppliesToAllTracks) {
  MidiTrackBytes notes;
  notes.on(1440, 0, 64).off(240, 0, 64).end();
  MidiTrackBytes tempo;  // second track: 250000 us per quarter from tick 960
  tempo.tempo(960, 250000).end();
  // Ticks 0..960 at the default tempo take 1.0 s. The note-on at tick 1440 adds 480 ticks at
  // 250000 us, or 0.25 s, for a start of 1.25; its 240 ticks last 0.125 s.
  const MidiSong song = song_of(midi_file(1, 480, {notes, tempo}));
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_FLOAT_EQ(song.notes[0].start, 1.25f);
  EXPECT_FLOAT_EQ(song.notes[0].duration, 0.125f);
}

TEST(MidiImport, LastTempoAtOneTickGoverns) {
  MidiTrackBytes t;
  // Both tempo events sit at tick 0; the later one, 250000 us, governs, so tick 480 falls at 0.25
  // s.
  t.tempo(0, 1000000).tempo(0, 250000).on(480, 0, 60).off(480, 0, 60).end();
  const MidiSong song = song_of(midi_file(0, 480, {t}));
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_FLOAT_EQ(song.notes[0].start, 0.25f);
}

TEST(MidiImport, SmpteTimingIgnoresTempo) {
  MidiTrackBytes t;
  t.tempo(0, 250000).on(1000, 0, 60).off(1000, 0, 60).end();
  // The high byte 0x100 - 25, read as a signed byte, is -25 frames per second, and 40 ticks per
  // frame make 1000 ticks per second. So tick 1000 is 1.0 s whatever the tempo event says.
  const std::uint16_t division = static_cast<std::uint16_t>((0x100 - 25) << 8 | 40);
  const MidiSong song = song_of(midi_file(0, division, {t}));
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_FLOAT_EQ(song.notes[0].start, 1.0f);
  EXPECT_FLOAT_EQ(song.notes[0].duration, 1.0f);
  // 29.97 frames per second is the single-precision value, widened.
  const std::uint16_t drop = static_cast<std::uint16_t>((0x100 - 29) << 8 | 10);
  const MidiSong drop_song = song_of(midi_file(0, drop, {t}));
  ASSERT_EQ(drop_song.notes.size(), 1u);
  EXPECT_FLOAT_EQ(drop_song.notes[0].start,
                  static_cast<float>(1000.0 / (10.0 * static_cast<double>(29.97f))));
}

TEST(MidiImport, OverlappingNotesOfOneKeyPairLastInFirstOut) {
  MidiTrackBytes t;
  t.on(0, 0, 60).on(100, 0, 60).off(100, 0, 60).off(100, 0, 60).end();
  // The note-ons at ticks 0 and 100 are closed by offs at 200 and 300; the earlier off closes the
  // later note, and the notes come out sorted by start.
  const MidiSong song = song_of(midi_file(0, 100, {t}));  // 100 ticks = 0.5 s
  ASSERT_EQ(song.notes.size(), 2u);
  EXPECT_FLOAT_EQ(song.notes[0].start, 0.0f);  // tick 0 .. 300
  EXPECT_FLOAT_EQ(song.notes[0].duration, 1.5f);
  EXPECT_FLOAT_EQ(song.notes[1].start, 0.5f);  // tick 100 .. 200
  EXPECT_FLOAT_EQ(song.notes[1].duration, 0.5f);
}

TEST(MidiImport, PairingRulesAndRunningStatus) {
  MidiTrackBytes t;
  // Tick positions: key 60 on at 0, the two ignored offs at 10 and 20, key 62 at 30 and its end at
  // 40, the unended key 64 at 40, and the channel 1 off at 60.
  t.on(0, 1, 60)
      .off(10, 2, 60)  // another channel: ends nothing
      .off(10, 0, 70)  // nothing sounding: ignored
      .delta(10)
      .raw({0x91, 62, 90})  // running status from here on
      .delta(10)
      .raw({62, 0})  // velocity 0 ends it
      .delta(0)
      .raw({64, 80})  // never ended: dropped
      .off(20, 1, 60)
      .end();
  const MidiSong song = song_of(midi_file(0, 480, {t}));
  ASSERT_EQ(song.notes.size(), 2u);
  EXPECT_EQ(song.notes[0].key, 60);
  EXPECT_EQ(song.notes[0].channel, 1);
  EXPECT_EQ(song.notes[1].key, 62);
  EXPECT_EQ(song.notes[1].velocity, 90);
}

TEST(MidiImport, NotesNeverPairAcrossTracksAndSortStably) {
  MidiTrackBytes a, b;
  // Track a's key 60 is never ended inside a, so b's note-off at tick 10 leaves it open and it is
  // dropped; keys 67 and 50 both start at tick 10.
  a.on(0, 0, 60).end();
  b.off(10, 0, 60).on(0, 0, 67).off(480, 0, 67).end();
  MidiTrackBytes c;
  c.on(10, 0, 50).off(480, 0, 50).end();
  const MidiSong song = song_of(midi_file(1, 480, {a, b, c}));
  ASSERT_EQ(song.notes.size(), 2u);
  EXPECT_EQ(song.notes[0].key, 67);  // equal starts keep track order
  EXPECT_EQ(song.notes[1].key, 50);
}

TEST(MidiImport, RmidWrapperLoadsLikeItsDataChunk) {
  MidiTrackBytes t;
  t.on(480, 0, 60).off(480, 0, 60).end();
  // The same bytes, parsed plain and wrapped, must give identical timing.
  const std::string smf = midi_file(0, 480, {t});
  const MidiSong plain = song_of(smf);
  const MidiSong wrapped = song_of(fixtures::rmid_file(smf));
  ASSERT_EQ(wrapped.notes.size(), 1u);
  EXPECT_EQ(wrapped.notes[0].start, plain.notes[0].start);
  EXPECT_EQ(wrapped.notes[0].duration, plain.notes[0].duration);
}

TEST(MidiImport, MalformedFilesAreParseErrors) {
  MidiTrackBytes t;
  t.on(0, 0, 60).off(480, 0, 60).end();
  std::string riff_wave = fixtures::rmid_file(midi_file(0, 480, {t}));
  // Bytes 8..11 follow "RIFF" and the four-byte size, so this replaces the form type.
  riff_wave.replace(8, 4, "WAVE");
  std::string no_data = fixtures::rmid_file(midi_file(0, 480, {t}));
  // Renames the chunk that holds the standard MIDI file, leaving the wrapper without one.
  no_data.replace(no_data.find("data"), 4, "date");
  MidiTrackBytes truncated;
  // A note-on status and key with no velocity byte before the chunk ends.
  truncated.delta(0).raw({0x90, 60});
  MidiTrackBytes no_status;
  // Data bytes with no status byte before them, so running status has nothing to reuse.
  no_status.delta(0).raw({60, 100});
  const std::string cases[] = {
      midi_file(0, 0, {t}),       // 0 ticks per quarter note
      midi_file(0, 0xE700, {t}),  // SMPTE 25 frames of 0 ticks
      midi_file(0, 0xEC28, {t}),  // -20 frames per second
      "MThd",
      "not midi at all",
      riff_wave,
      no_data,
      midi_file(0, 480, {truncated}),
      midi_file(0, 480, {no_status}),
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Outcome<MidiSong> song = parse_midi_song(cases[i]);
    ASSERT_FALSE(song) << "case " << i;
    // Every failure's text must start with the "midi parse: " prefix.
    EXPECT_EQ(song.error.rfind("midi parse: ", 0), 0u) << song.error;
  }
}

// A track chunk that the end of the file cuts short, or whose length says
// more than the file holds, is read as far as it goes; a cut inside an
// event drops that event.
TEST(MidiImport, TracksCutShortLoadAsFarAsTheyGo) {
  MidiTrackBytes first;
  first.on(0, 0, 60).off(480, 0, 60).end();
  MidiTrackBytes second;  // 22 bytes: two notes of 5 + 4 bytes each, then the end
  second.on(0, 1, 64).off(240, 1, 64).on(0, 1, 67).off(240, 1, 67).end();
  const std::string whole = midi_file(1, 480, {first, second});
  // The offset of the second MTrk length field: the file size minus the second track's bytes minus
  // the four length bytes.
  const std::size_t last_length = whole.size() - second.bytes().size() - 4;
  auto with_last_length = [&](std::uint32_t length) {
    std::string s = whole;
    // Writes the length big-endian, most significant byte first, over the real length.
    for (int i = 0; i < 4; ++i) s[last_length + i] = static_cast<char>(length >> (24 - 8 * i));
    return s;
  };
  // Cut points are counted back from the 22-byte second track. Removing 4 bytes drops only the end
  // event (3 notes). 5 cuts into the last 5-byte note-off and 9 removes it whole, leaving key 67
  // unended (2 notes). 20 leaves 2 bytes, inside the first event, so only the first track's note
  // counts. A header cut after 2 of the 4 length bytes also leaves 1.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t notes;
  } cases[] = {
      {"the end-of-track event cut", whole.substr(0, whole.size() - 4), 3},
      {"the last note-off cut inside", whole.substr(0, whole.size() - 5), 2},
      {"cut after a note-on", whole.substr(0, whole.size() - 9), 2},
      {"cut inside the first event", whole.substr(0, whole.size() - 20), 1},
      {"the chunk header cut", whole.substr(0, last_length + 2), 1},
      {"a length one too large", with_last_length(23), 3},
      {"the largest length", with_last_length(0xFFFFFFFF), 3},
  };
  // Each cut file must still parse; only the note count differs.
  for (const auto& c : cases) {
    const Outcome<MidiSong> song = parse_midi_song(c.bytes);
    ASSERT_TRUE(song) << c.what << ": " << song.error;
    EXPECT_EQ(song.value->notes.size(), c.notes) << c.what;
  }
}

TEST(MidiImport, FileErrorsNameThePath) {
  const Outcome<MidiSong> missing = load_midi_file("/no/such/song.mid");
  // The error names the path, the system's message and the errno in parentheses.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error, "/no/such/song.mid: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kest::audio
