// Standard MIDI files built byte by byte for tests and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kest::audio::fixtures {

// One track's event bytes, each event led by its delta time.
class MidiTrackBytes {
 public:
  MidiTrackBytes& delta(std::uint32_t ticks) {
    std::uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(ticks & 0x7F);
      ticks >>= 7;
    } while (ticks != 0);
    while (n-- > 0) bytes_.push_back(static_cast<char>(groups[n] | (n > 0 ? 0x80 : 0)));
    return *this;
  }
  MidiTrackBytes& raw(std::initializer_list<int> b) {
    for (int x : b) bytes_.push_back(static_cast<char>(x));
    return *this;
  }
  MidiTrackBytes& on(std::uint32_t d, int channel, int key, int velocity = 100) {
    return delta(d).raw({0x90 | channel, key, velocity});
  }
  MidiTrackBytes& off(std::uint32_t d, int channel, int key) {
    return delta(d).raw({0x80 | channel, key, 64});
  }
  MidiTrackBytes& tempo(std::uint32_t d, std::uint32_t us_per_quarter) {
    return delta(d).raw({0xFF, 0x51, 0x03, static_cast<int>(us_per_quarter >> 16),
                         static_cast<int>((us_per_quarter >> 8) & 0xFF),
                         static_cast<int>(us_per_quarter & 0xFF)});
  }
  MidiTrackBytes& end(std::uint32_t d = 0) { return delta(d).raw({0xFF, 0x2F, 0x00}); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

inline void put_be(std::string& s, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void put_le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// "MThd" with the format, track count and raw division word, then one
// "MTrk" chunk per track.
inline std::string midi_file(std::uint16_t format, std::uint16_t division,
                             const std::vector<MidiTrackBytes>& tracks) {
  std::string s = "MThd";
  put_be(s, 6, 4);
  put_be(s, format, 2);
  put_be(s, static_cast<std::uint32_t>(tracks.size()), 2);
  put_be(s, division, 2);
  for (const MidiTrackBytes& t : tracks) {
    s += "MTrk";
    put_be(s, static_cast<std::uint32_t>(t.bytes().size()), 4);
    s += t.bytes();
  }
  return s;
}

// A RIFF "RMID" file: an "INFO"-like chunk of odd length first (padded), then
// the standard MIDI file in its "data" chunk.
inline std::string rmid_file(const std::string& smf) {
  std::string body = "RMID";
  body += "note";
  put_le32(body, 3);
  body += "abc";
  body.push_back('\0');  // padding to an even length
  body += "data";
  put_le32(body, static_cast<std::uint32_t>(smf.size()));
  body += smf;
  std::string s = "RIFF";
  put_le32(s, static_cast<std::uint32_t>(body.size()));
  return s + body;
}

}  // namespace kest::audio::fixtures
