/*
 * Parses standard MIDI file bytes, optionally taken out of a RIFF RMID container, into a MidiFile
 * holding each track's note and tempo events at absolute ticks. parse_midi_bytes checks the MThd
 * header, turns its division word into MidiTiming through read_division, then walks the chunks and
 * passes each MTrk body to parse_track. Cursor is a read position over a string_view whose reads
 * do no bounds checks, so callers test left() before reading. Failures come back as Outcome errors
 * with a short description.
 */
#include "audio/midi_reader.hpp"

#include <algorithm>
#include <string>

namespace kest::audio {
namespace {

struct Cursor {
  std::string_view bytes;
  std::size_t pos = 0;

  std::size_t left() const { return bytes.size() - pos; }
  std::uint8_t u8() { return static_cast<std::uint8_t>(bytes[pos++]); }
  // Reads n bytes most significant first: 07 A1 20 gives 0x07A120, which is 500000.
  std::uint32_t be(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | u8();
    return v;
  }
};

// Reads four bytes least significant first, as RIFF sizes are stored; the caller makes sure they
// are there.
std::uint32_t le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// The standard MIDI file inside a RIFF "RMID" file: its "data" chunk.
Outcome<std::string_view> unwrap_rmid(std::string_view b) {
  using Result = Outcome<std::string_view>;
  if (b.size() < 12) return Result::fail("truncated RIFF header");
  // The RIFF size at bytes 4 to 7 is not read; only the form type at offset 8 is checked.
  if (b.substr(8, 4) != "RMID") return Result::fail("RIFF file is not of form RMID");
  std::size_t pos = 12;
  // Each subchunk starts with an 8-byte id and size, so fewer than 8 remaining bytes end the
  // search.
  while (b.size() - pos >= 8) {
    const std::string_view id = b.substr(pos, 4);
    const std::uint64_t size = le32(b, pos + 4);
    pos += 8;
    // A size beyond the remaining bytes fails only for the data chunk; any other oversized chunk
    // ends the search.
    if (size > b.size() - pos) {
      if (id == "data") return Result::fail("truncated RMID data chunk");
      break;
    }
    if (id == "data") return Result::ok(b.substr(pos, static_cast<std::size_t>(size)));
    // RIFF chunks are padded to even length, so a 7-byte chunk moves pos by 8.
    pos += static_cast<std::size_t>(size + (size & 1));
    // Padding can put pos one past the end; stopping here keeps b.size() - pos from wrapping in
    // the loop test.
    if (pos > b.size()) break;
  }
  return Result::fail("RMID file has no data chunk");
}

// A variable-length quantity of at most four bytes.
bool read_vlq(Cursor& c, std::uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (c.left() == 0) return false;
    const std::uint8_t b = c.u8();
    // Seven bits per byte, with the high bit meaning more bytes follow: 81 00 gives 128. A fourth
    // byte that still has its high bit set fails.
    out = (out << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Number of data bytes after a channel status.
int channel_data_bytes(std::uint8_t status) {
  const std::uint8_t kind = status & 0xF0;
  // Program change and channel pressure carry one data byte; every other channel message carries
  // two.
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// One track's events. A track that the end of the file cuts short
// (`cut_short`) keeps the events read before the cut: running out of bytes
// there ends it, while anywhere else it is an error.
Outcome<std::vector<MidiEvent>> parse_track(std::string_view data, bool cut_short) {
  using Result = Outcome<std::vector<MidiEvent>>;
  std::vector<MidiEvent> events;
  Cursor c{data, 0};
  auto ran_out = [&](const char* what) {
    return cut_short ? Result::ok(std::move(events)) : Result::fail(what);
  };
  std::uint64_t tick = 0;
  std::uint8_t running = 0;  // the last channel status, 0 before any
  while (c.left() > 0) {
    std::uint32_t delta = 0;
    if (!read_vlq(c, delta)) {
      // Running out of bytes in the middle of a quantity counts as a cut; a quantity that is too
      // long is always an error.
      if (c.left() == 0) return ran_out("bad delta time in track");
      return Result::fail("bad delta time in track");
    }
    tick += delta;
    if (c.left() == 0) return ran_out("unexpected end of track");
    std::uint8_t status = c.u8();
    if (status < 0x80) {
      if (running == 0) return Result::fail("data byte without running status");
      status = running;
      --c.pos;  // the byte read is the first data byte
    }
    if (status < 0xF0) {
      // Only channel statuses set running status; system and meta events leave it as it was.
      running = status;
      const int n = channel_data_bytes(status);
      if (c.left() < static_cast<std::size_t>(n)) return ran_out("truncated channel event");
      const std::uint8_t d1 = c.u8() & 0x7F;
      const std::uint8_t d2 = n == 2 ? (c.u8() & 0x7F) : 0;
      const std::uint8_t kind = status & 0xF0;
      const std::uint8_t channel = status & 0x0F;
      // A note-on of velocity 0 is stored as a note-off; other channel messages, such as
      // controllers, are read and dropped.
      if (kind == 0x90 && d2 > 0) {
        events.push_back({tick, MidiEventKind::NoteOn, channel, d1, d2, 0});
      } else if (kind == 0x80 || kind == 0x90) {
        events.push_back({tick, MidiEventKind::NoteOff, channel, d1, 0, 0});
      }
    } else if (status == 0xF0 || status == 0xF7) {
      std::uint32_t len = 0;
      // System-exclusive bodies are skipped whole; a length past the track's end ends a cut-short
      // track and is an error otherwise.
      if (!read_vlq(c, len) || len > c.left()) return ran_out("truncated system exclusive");
      c.pos += len;
    } else if (status == 0xFF) {
      if (c.left() == 0) return ran_out("truncated meta event");
      const std::uint8_t type = c.u8();
      std::uint32_t len = 0;
      if (!read_vlq(c, len) || len > c.left()) return ran_out("truncated meta event");
      // Set Tempo holds three big-endian bytes of microseconds per quarter note; other meta types,
      // and a tempo of any other length, are only skipped.
      if (type == 0x51 && len == 3) {
        Cursor t{data.substr(c.pos, 3), 0};
        events.push_back({tick, MidiEventKind::Tempo, 0, 0, 0, t.be(3)});
      }
      c.pos += len;
      if (type == 0x2F) break;  // end of track
    } else {
      return Result::fail("invalid status byte in track");
    }
  }
  return Result::ok(std::move(events));
}

Outcome<MidiTiming> read_division(std::uint16_t division) {
  using Result = Outcome<MidiTiming>;
  MidiTiming t;
  // With the top bit clear, the word is ticks per quarter note: 0x01E0 gives 480.
  if ((division & 0x8000) == 0) {
    if (division == 0) return Result::fail("division of 0 ticks per quarter note");
    t.ticks_per_quarter = division;
    return Result::ok(t);
  }
  t.smpte = true;
  // The high byte is the frame rate negated in two's complement, and the low byte is ticks per
  // frame: 0xE728 gives 25 fps and 40 ticks.
  const int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
  if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
    return Result::fail("invalid SMPTE frame rate");
  }
  t.frames_per_second = static_cast<std::uint8_t>(fps);
  t.ticks_per_frame = static_cast<std::uint8_t>(division & 0xFF);
  if (t.ticks_per_frame == 0) return Result::fail("division of 0 ticks per SMPTE frame");
  return Result::ok(t);
}

}  // namespace

Outcome<MidiFile> parse_midi_bytes(std::string_view bytes) {
  using Result = Outcome<MidiFile>;
  // An RMID wrapper is replaced by its data chunk before the MThd checks run.
  if (bytes.substr(0, 4) == "RIFF") {
    Outcome<std::string_view> inner = unwrap_rmid(bytes);
    if (!inner) return Result::fail(std::move(inner.error));
    bytes = *inner.value;
  }
  // The 14 bytes are the 8-byte chunk header plus the six header bytes read below.
  if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd") {
    return Result::fail("not a standard MIDI file");
  }
  Cursor c{bytes, 4};
  const std::uint32_t header_len = c.be(4);
  // Longer headers are allowed, and their extra bytes are skipped by the jump to 8 + header_len;
  // the bound keeps that jump inside the buffer.
  if (header_len < 6 || header_len > bytes.size() - 8) return Result::fail("bad header chunk");
  MidiFile file;
  file.format = static_cast<std::uint16_t>(c.be(2));
  const std::uint32_t declared_tracks = c.be(2);
  Outcome<MidiTiming> timing = read_division(static_cast<std::uint16_t>(c.be(2)));
  if (!timing) return Result::fail(std::move(timing.error));
  file.timing = *timing.value;
  // The division is checked first, so a file that fails both checks reports the division error.
  if (file.format > 2)
    return Result::fail("unknown MIDI file format " + std::to_string(file.format));
  c.pos = 8 + header_len;
  // Chunks other than "MTrk" are skipped; a track chunk cut short by the end
  // of the file is read as far as it goes.
  while (c.left() >= 8) {
    const std::string_view id = bytes.substr(c.pos, 4);
    c.pos += 4;
    // The length is read first: it moves the cursor that left() measures.
    const std::uint32_t declared = c.be(4);
    // A declared length past the end is cut to what remains and flagged, so that parse_track
    // accepts running out of bytes.
    const bool cut_short = declared > c.left();
    const std::size_t len = cut_short ? c.left() : declared;
    if (id == "MTrk") {
      Outcome<std::vector<MidiEvent>> track = parse_track(bytes.substr(c.pos, len), cut_short);
      if (!track) return Result::fail(std::move(track.error));
      file.tracks.push_back(std::move(*track.value));
    }
    c.pos += len;
  }
  // This fails only when no track was read and the header declared at least one; a file that
  // declares zero tracks and holds none gives a file with no tracks.
  if (file.tracks.size() < declared_tracks && file.tracks.empty()) {
    return Result::fail("no track chunk");
  }
  return Result::ok(std::move(file));
}

}  // namespace kest::audio
