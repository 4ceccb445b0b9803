// The music engine's text formats: LRC lyric lines and note names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "audio/lyrics.hpp"
#include "audio/note_names.hpp"

namespace kest::audio {
namespace {

// One LRC text and the (text, seconds) lines it must yield, in order.
struct LrcCase {
  const char* text;
  std::vector<std::pair<std::string, float>> lines;
};

TEST(Lyrics, LinesFromTags) {
  // Minutes and seconds add up, so [01:02:03] is 62 s. Metadata tags and lines with no text or no
  // tag give nothing. Lines sort by time, with equal times kept in file order. Only leading tags
  // count, and CRLF and surrounding spaces are trimmed. A tag with a non-finite or huge field
  // drops its line.
  const LrcCase cases[] = {
      {"[00:12.50]Hello", {{"Hello", 12.5f}}},
      {"[00:01.00][00:05.00] Chorus ", {{"Chorus", 1.0f}, {"Chorus", 5.0f}}},
      {"[01:02:03]x", {{"x", 62.0f}}},
      {"[ti:Song]\n[00:10.00]\nno tag here\n[offset:+200]x", {}},
      {"[00:03.00]b\n[00:01.00]a", {{"a", 1.0f}, {"b", 3.0f}}},
      {"[00:01.00]Hi [00:02.00]there", {{"Hi [00:02.00]there", 1.0f}}},
      {"[00:01.00]a\r\n[00:02.00]b\r\n", {{"a", 1.0f}, {"b", 2.0f}}},
      {"[00:02.00]b\n[00:02.00]a", {{"b", 2.0f}, {"a", 2.0f}}},  // stable
      {"[00:01.00 x", {}},  // no "]": the text keeps its "[", but has no tag
      {"[nan:00]n\n[00:inf]i\n[-inf:0]j\n[1e38:00]big\n[00:NaN]m\n[00:01]ok", {{"ok", 1.0f}}},
      {"[ 00 : 04.5 ]  spaced\n", {{"spaced", 4.5f}}},
  };
  for (const LrcCase& c : cases) {
    const Outcome<LyricTrack> parsed = parse_lrc(c.text);
    // Every case parses; bad tags only drop lines.
    ASSERT_TRUE(parsed) << c.text;
    const LyricTrack& track = *parsed.value;
    ASSERT_EQ(track.size(), c.lines.size()) << c.text;
    for (std::size_t i = 0; i < track.size(); ++i) {
      EXPECT_EQ(track[i].text, c.lines[i].first) << c.text;
      EXPECT_FLOAT_EQ(track[i].time, c.lines[i].second) << c.text;
    }
  }
}

// Many tags on one line copy its text once per tag: a file may produce at
// most kMaxLyricLines lines and kMaxLyricTextBytes bytes of text.
TEST(Lyrics, BoundsOnWhatOneFileProduces) {
  auto tags = [](std::size_t n) {
    std::string out;
    // Each tag is five bytes and places the text after it at 1 s.
    for (std::size_t i = 0; i < n; ++i) out += "[0:1]";
    return out;
  };
  const std::string lines_error = "more than 65536 lyric lines";
  const std::string text_error = "more than 16 MiB of lyric text";
  const std::string kib(1024, 'y');
  // The error text puts the line limit at 65536. A tag count at the limit loads; one more fails
  // unless there is no text. 16384 tags over 1 KiB of text make exactly 16 MiB and load, and any
  // more text fails. 2000 copies of 10000 bytes are 20,000,000 bytes, above the 16,777,216 of 16
  // MiB.
  const struct {
    std::string text;
    std::size_t lines;  // when it loads
    const std::string* error;
  } cases[] = {
      {tags(kMaxLyricLines) + "x", kMaxLyricLines, nullptr},
      {tags(kMaxLyricLines + 1) + "x", 0, &lines_error},
      {tags(kMaxLyricLines + 1), 0, nullptr},  // no text: no lines
      {tags(kMaxLyricLines) + "x\n[0:2]y", 0, &lines_error},
      {tags(100000) + std::string(10000, 'x'), 0, &lines_error},
      {tags(16 * 1024) + kib, 16 * 1024, nullptr},
      {tags(16 * 1024) + kib + "\n[0:2]y", 0, &text_error},
      {tags(2000) + std::string(10000, 'x'), 0, &text_error},
  };
  for (const auto& c : cases) {
    // Traces only the last 20 characters, since the texts are long.
    SCOPED_TRACE(c.text.substr(c.text.size() - 20));
    const Outcome<LyricTrack> parsed = parse_lrc(c.text);
    if (c.error) {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(parsed.error, *c.error);
    } else {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(parsed.value->size(), c.lines);
    }
  }
}

TEST(Lyrics, CurrentLine) {
  // Two lines share 3.0 s; from then on the later one in the file is returned.
  const LyricTrack track = *parse_lrc("[00:01.00]one\n[00:03.00]three\n[00:03.00]also three").value;
  // Before the first line, at NaN and on an empty track the result is an empty string.
  EXPECT_EQ(lyric_line_at(track, 0.5f), "");
  EXPECT_EQ(lyric_line_at(track, 1.0f), "one");
  EXPECT_EQ(lyric_line_at(track, 2.99f), "one");
  EXPECT_EQ(lyric_line_at(track, 3.0f), "also three");
  EXPECT_EQ(lyric_line_at(track, 100.0f), "also three");
  EXPECT_EQ(lyric_line_at(track, std::numeric_limits<float>::quiet_NaN()), "");
  EXPECT_EQ(lyric_line_at(LyricTrack{}, 5.0f), "");
}

TEST(NoteNames, TextToMidiNumber) {
  // Letter names count 12 per octave up from C-1 = 0, each #, s or b moves one semitone, and B#3
  // crosses into C4. Plain numbers round half away from zero and "nan" gives 0. Octaves that fit
  // 32 bits saturate the result, while C99999999999 falls back. A missing octave, trailing text or
  // a sharp after a flat returns the fallback -7.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"A4", 69},
      {"a4", 69},
      {"C4", 60},
      {"C#4", 61},
      {"Cs4", 61},
      {"Db4", 61},
      {"Cb4", 59},
      {"E#4", 65},
      {"B#3", 60},
      {"C-1", 0},
      {"G9", 127},
      {"C10", 132},
      {" A 4 ", 69},
      {"bb4", 70},
      {"C##b4", 61},
      {"C+4", 60},
      {"C", -7},
      {"Bb", -7},
      {"60", 60},
      {"60.5", 61},
      {"-60.5", -61},
      {"x", -7},
      {"", -7},
      {"C4x", -7},
      {"C+", -7},
      {"Cb#4", -7},
      {"nan", 0},
      {"1e20", 2147483647},
      {"C2147483647", 2147483647},
      {"C-2147483648", -2147483647 - 1},
      {"C99999999999", -7},
  };
  for (const auto& [text, note] : cases) {
    EXPECT_EQ(midi_note_from_text(text, -7), note) << text;
  }
}

TEST(NoteNames, NumberToMidiNumber) {
  // Numbers truncate toward zero (60.9 gives 60, -0.9 gives 0), NaN gives 0, and magnitudes beyond
  // 32 bits saturate.
  EXPECT_EQ(midi_note_from_number(60.5), 60);
  EXPECT_EQ(midi_note_from_number(60.9), 60);
  EXPECT_EQ(midi_note_from_number(-0.9), 0);
  EXPECT_EQ(midi_note_from_number(std::nan("")), 0);
  EXPECT_EQ(midi_note_from_number(1e300), 2147483647);
  EXPECT_EQ(midi_note_from_number(-1e300), -2147483647 - 1);
}

TEST(NoteNames, FrequencyToName) {
  // Frequencies map to the note they match. 0 and negatives give an empty name, while NaN gives
  // C-1 and 1 Hz gives C-4.
  const std::pair<float, const char*> cases[] = {
      {440.0f, "A4"}, {261.63f, "C4"}, {466.16f, "A#4"},
      {27.5f, "A0"},  {16.35f, "C0"},  {8.0f, "C-1"},
      {0.0f, ""},     {-5.0f, ""},     {std::numeric_limits<float>::quiet_NaN(), "C-1"},
      {1.0f, "C-4"},
  };
  for (const auto& [hz, name] : cases) EXPECT_EQ(note_name_of_frequency(hz), name) << hz;
}

TEST(NoteNames, Hertz) {
  // Note 69 is 440 Hz and twelve notes up doubles it; even the lowest 32-bit note number stays
  // finite.
  EXPECT_FLOAT_EQ(midi_note_hz(69), 440.0f);
  EXPECT_FLOAT_EQ(midi_note_hz(81), 880.0f);
  EXPECT_NEAR(midi_note_hz(60), 261.6256f, 1e-4f);
  EXPECT_TRUE(std::isfinite(midi_note_hz(-2147483647 - 1)));
}

}  // namespace
}  // namespace kest::audio
