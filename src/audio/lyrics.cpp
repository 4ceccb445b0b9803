#include "audio/lyrics.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "audio/text_scan.hpp"

namespace kest::audio {
namespace {

// The time of a tag "mm:ss.xx" (further ":" pieces ignored), when both pieces
// read as numbers and the sum is finite.
std::optional<float> tag_time(std::string_view tag) {
  const std::size_t colon = tag.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view rest = tag.substr(colon + 1);
  const std::string_view seconds_text = rest.substr(0, rest.find(':'));
  const std::optional<float> minutes = parse_f32_text(trim_white_space(tag.substr(0, colon)));
  const std::optional<float> seconds = parse_f32_text(trim_white_space(seconds_text));
  if (!minutes || !seconds) return std::nullopt;
  const float time = *minutes * 60.0f + *seconds;
  if (!std::isfinite(time)) return std::nullopt;
  return time;
}

// The lines of a track being read and the text bytes they hold.
struct TrackBuilder {
  LyricTrack lines;
  std::size_t text_bytes = 0;
};

// Adds one line per time, unless that passes a bound: then the error text.
std::optional<std::string> add_lines(std::string_view text, const std::vector<float>& times,
                                     TrackBuilder& out) {
  if (times.size() > kMaxLyricLines - out.lines.size()) {
    return "more than " + std::to_string(kMaxLyricLines) + " lyric lines";
  }
  // times.size() <= kMaxLyricLines, so the product cannot overflow for any
  // text that fits in memory.
  if (times.size() * text.size() > kMaxLyricTextBytes - out.text_bytes) {
    return "more than " + std::to_string(kMaxLyricTextBytes >> 20) + " MiB of lyric text";
  }
  out.text_bytes += times.size() * text.size();
  for (float t : times) out.lines.push_back(LyricLine{std::string(text), t});
  return std::nullopt;
}

std::optional<std::string> parse_line(std::string_view line, TrackBuilder& out) {
  std::vector<float> times;
  std::string_view rest = line;
  while (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) break;
    // Times past the line bound are not kept: one more already fails the line.
    std::optional<float> t = tag_time(rest.substr(1, close - 1));
    if (t && times.size() <= kMaxLyricLines) times.push_back(*t);
    rest = trim_white_space_start(rest.substr(close + 1));
  }
  const std::string_view text = trim_white_space(rest);
  if (text.empty()) return std::nullopt;
  return add_lines(text, times, out);
}

// A strict weak order on every float, NaN last: the sort stays well defined
// whatever the times hold.
bool time_less(float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

}  // namespace

Outcome<LyricTrack> parse_lrc(std::string_view text) {
  TrackBuilder out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<std::string> error = parse_line(line, out)) {
      return Outcome<LyricTrack>::fail(std::move(*error));
    }
    start = next;
  }
  std::stable_sort(out.lines.begin(), out.lines.end(), [](const LyricLine& a, const LyricLine& b) {
    return time_less(a.time, b.time);
  });
  return Outcome<LyricTrack>::ok(std::move(out.lines));
}

std::string lyric_line_at(const LyricTrack& track, float t) {
  if (track.empty() || !(t >= track.front().time)) return "";
  // The track is sorted: the line reached is the last one whose time <= t.
  const auto after = std::upper_bound(track.begin(), track.end(), t,
                                      [](float x, const LyricLine& l) { return x < l.time; });
  return std::prev(after)->text;
}

}  // namespace kest::audio
