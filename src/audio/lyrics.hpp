// LRC lyric files: lines of text led by time tags such as [01:23.45]. A lyric
// track is the time-sorted list of its lines; the current line at a time is
// the last one whose time has come.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "audio/outcome.hpp"

namespace kest::audio {

struct LyricLine {
  std::string text;  // trimmed, never empty
  float time = 0;    // seconds; always finite
};

using LyricTrack = std::vector<LyricLine>;

// What one file may produce. A line with many time tags yields a copy of its
// text per tag, so a small file could otherwise fill the memory.
inline constexpr std::size_t kMaxLyricLines = 65536;
inline constexpr std::size_t kMaxLyricTextBytes = std::size_t{16} << 20;

// Text that is not LRC gives an empty track. Tags whose time is not a finite
// number (nan, inf, or too large) are dropped. Fails only when the track
// would pass one of the bounds above; the error names the bound.
Outcome<LyricTrack> parse_lrc(std::string_view text);

// The text of the last line whose time is at or before t; empty text before
// the first line, for an empty track and for a t that is not a number.
std::string lyric_line_at(const LyricTrack& track, float t);

}  // namespace kest::audio
