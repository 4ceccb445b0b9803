#include "audio/midi_song.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/text_scan.hpp"

namespace kest::audio {
namespace {

struct TempoChange {
  std::uint64_t tick;
  std::uint32_t tempo;  // microseconds per quarter note
};

// Seconds of a tick. Metrical timing sums the spans of the tempo map up to
// the tick; prefix sums hold the whole spans, added in map order, so the
// result is the same as walking the map from its start.
class TickClock {
 public:
  explicit TickClock(const MidiFile& file) : timing_(file.timing) {
    if (timing_.smpte) {
      const double fps =
          timing_.frames_per_second == 29 ? static_cast<double>(29.97f) : timing_.frames_per_second;
      ticks_per_second_ = static_cast<double>(timing_.ticks_per_frame) * fps;
      return;
    }
    for (const auto& track : file.tracks) {
      for (const MidiEvent& e : track) {
        if (e.kind == MidiEventKind::Tempo) changes_.push_back({e.tick, e.tempo});
      }
    }
    std::stable_sort(changes_.begin(), changes_.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    if (changes_.empty() || changes_.front().tick != 0) {
      changes_.insert(changes_.begin(), TempoChange{0, 500000});  // 120 beats per minute
    }
    q_ = timing_.ticks_per_quarter;
    prefix_.resize(changes_.size());
    double sum = 0;
    for (std::size_t i = 0; i < changes_.size(); ++i) {
      prefix_[i] = sum;
      if (i + 1 < changes_.size()) sum += span(i, changes_[i + 1].tick);
    }
  }

  double seconds(std::uint64_t tick) const {
    if (timing_.smpte) return static_cast<double>(tick) / ticks_per_second_;
    // The last change whose tick is below `tick` runs to it.
    const auto after =
        std::lower_bound(changes_.begin(), changes_.end(), tick,
                         [](const TempoChange& c, std::uint64_t t) { return c.tick < t; });
    if (after == changes_.begin()) return 0.0;
    const std::size_t i = static_cast<std::size_t>(after - changes_.begin()) - 1;
    return prefix_[i] + span(i, tick);
  }

 private:
  double span(std::size_t i, std::uint64_t to) const {
    return static_cast<double>(to - changes_[i].tick) / q_ *
           static_cast<double>(changes_[i].tempo) / 1000000.0;
  }

  MidiTiming timing_;
  double ticks_per_second_ = 0;
  double q_ = 1;
  std::vector<TempoChange> changes_;
  std::vector<double> prefix_;  // seconds at each change
};

// A strict weak order on every float, NaN last: the sort stays well defined
// whatever the starts hold.
bool time_less(float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

struct Pending {
  std::uint64_t tick;
  std::uint8_t velocity;
};

}  // namespace

MidiSong build_midi_song(const MidiFile& file) {
  const TickClock clock(file);
  MidiSong song;
  // One stack of sounding notes per (channel, key), emptied between tracks.
  std::vector<std::vector<Pending>> pending(16 * 128);
  for (const auto& track : file.tracks) {
    for (auto& stack : pending) stack.clear();
    for (const MidiEvent& e : track) {
      auto& stack = pending[e.channel * 128u + e.key];
      if (e.kind == MidiEventKind::NoteOn) {
        stack.push_back({e.tick, e.velocity});
      } else if (e.kind == MidiEventKind::NoteOff && !stack.empty()) {
        const Pending on = stack.back();
        stack.pop_back();
        MidiNote note;
        note.start = static_cast<float>(clock.seconds(on.tick));
        const float end = static_cast<float>(clock.seconds(e.tick));
        const float duration = end - note.start;
        note.duration = duration >= 0.0f ? duration : 0.0f;  // NaN gives 0 too
        note.key = e.key;
        note.velocity = on.velocity;
        note.channel = e.channel;
        if (end > song.end) song.end = end;
        song.notes.push_back(note);
      }
    }
  }
  std::stable_sort(song.notes.begin(), song.notes.end(), [](const MidiNote& a, const MidiNote& b) {
    return time_less(a.start, b.start);
  });
  return song;
}

Outcome<MidiSong> parse_midi_song(std::string_view bytes) {
  Outcome<MidiFile> file = parse_midi_bytes(bytes);
  if (!file) return Outcome<MidiSong>::fail("midi parse: " + file.error);
  return Outcome<MidiSong>::ok(build_midi_song(*file.value));
}

Outcome<MidiSong> load_midi_file(const std::string& path) {
  Outcome<std::string> bytes = read_file_bytes(path);
  if (!bytes) return Outcome<MidiSong>::fail(path + ": " + bytes.error);
  return parse_midi_song(*bytes.value);
}

}  // namespace kest::audio
