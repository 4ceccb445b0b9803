// LRC lyric files: lines of text led by time tags such as [01:23.45]. A lyric
// track is the time-sorted list of its lines; the current line at a time is
// the last one whose time has come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::audio {

struct LyricLine {
  std::string text;  // trimmed, never empty
  float time = 0;    // seconds; always finite
};

using LyricTrack = std::vector<LyricLine>;

// Never fails: text that is not LRC gives an empty track. Tags whose time is
// not a finite number (nan, inf, or too large) are dropped.
LyricTrack parse_lrc(std::string_view text);

// The text of the last line whose time is at or before t; empty text before
// the first line, for an empty track and for a t that is not a number.
std::string lyric_line_at(const LyricTrack& track, float t);

}  // namespace kest::audio
