#include "audio/lyrics.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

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

void parse_line(std::string_view line, LyricTrack& out) {
  std::vector<float> times;
  std::string_view rest = line;
  while (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) break;
    if (std::optional<float> t = tag_time(rest.substr(1, close - 1))) times.push_back(*t);
    rest = trim_white_space_start(rest.substr(close + 1));
  }
  const std::string_view text = trim_white_space(rest);
  if (text.empty()) return;
  for (float t : times) out.push_back(LyricLine{std::string(text), t});
}

// A strict weak order on every float, NaN last: the sort stays well defined
// whatever the times hold.
bool time_less(float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

}  // namespace

LyricTrack parse_lrc(std::string_view text) {
  LyricTrack out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    parse_line(line, out);
    start = next;
  }
  std::stable_sort(out.begin(), out.end(), [](const LyricLine& a, const LyricLine& b) {
    return time_less(a.time, b.time);
  });
  return out;
}

std::string lyric_line_at(const LyricTrack& track, float t) {
  if (track.empty() || !(t >= track.front().time)) return "";
  // The track is sorted: the line reached is the last one whose time <= t.
  const auto after = std::upper_bound(track.begin(), track.end(), t,
                                      [](float x, const LyricLine& l) { return x < l.time; });
  return std::prev(after)->text;
}

}  // namespace kest::audio
