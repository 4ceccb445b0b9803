/*
 * Converts note arguments and frequencies in equal temperament. Text first tries a note name, then
 * a decimal number, and otherwise returns the caller's fallback. Every path computes in 64-bit or
 * double arithmetic and saturates to the signed 32-bit range instead of wrapping.
 */
#include "audio/note_names.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "audio/text_scan.hpp"

namespace kest::audio {
namespace {

constexpr double kMinI32 = -2147483648.0;
constexpr double kMaxI32 = 2147483647.0;

std::int32_t saturate_i32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// NaN gives 0; everything else saturates after truncation.
std::int32_t truncate_to_i32(double x) {
  if (std::isnan(x)) return 0;
  // This also catches -infinity; values between the bounds truncate toward zero, so 60.9 gives 60
  // and -0.5 gives 0.
  if (x <= kMinI32) return std::numeric_limits<std::int32_t>::min();
  if (x >= kMaxI32) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(x);
}

// A signed decimal integer that fits 32 bits; nothing else.
std::optional<std::int64_t> parse_octave(std::string_view t) {
  // At most one leading sign, then one or more digits; a lone sign or any other character rejects
  // the octave.
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping once the magnitude passes 2^31 keeps the 64-bit value from overflowing however many
    // digits follow; 2147483648 itself is allowed so that -2147483648 can be formed.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parse_note_name(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // Semitones above C, indexed by letter - 'A'.
  static constexpr int kClass[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char letter = s[0];
  if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'G') return std::nullopt;
  std::int64_t pitch = kClass[letter - 'A'];
  std::size_t i = 1;
  while (i < s.size() && (s[i] == 's' || s[i] == '#')) ++pitch, ++i;
  while (i < s.size() && s[i] == 'b') --pitch, ++i;
  // The octave may be set apart by white space. "C4" gives 0 + 12 * 5 = 60, and "Bb2" gives 11 - 1
  // + 12 * 3 = 46.
  const std::optional<std::int64_t> octave = parse_octave(trim_white_space(s.substr(i)));
  if (!octave) return std::nullopt;
  // In 64 bits, so that a huge octave cannot overflow; saturated at the end.
  return saturate_i32(pitch + 12 * (*octave + 1));
}

}  // namespace

std::int32_t midi_note_from_number(double x) { return truncate_to_i32(x); }

std::int32_t midi_note_from_text(std::string_view text, std::int32_t fallback) {
  const std::string_view s = trim_white_space(text);
  // A name is tried before a number, so "C4" is never read as a number.
  if (std::optional<std::int32_t> named = parse_note_name(s)) return *named;
  const std::optional<float> number = parse_f32_text(s);
  if (!number) return fallback;
  // std::round rounds half away from zero: 60.5 gives 61 and -60.5 gives -61.
  return truncate_to_i32(std::round(static_cast<double>(*number)));
}

float midi_note_hz(std::int32_t note) {
  return 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
}

std::string note_name_of_frequency(float hz) {
  if (!(hz > 0.0f)) {
    // NaN makes n NaN, which truncate_to_i32 turns into note 0.
    if (std::isnan(hz)) return "C-1";  // n reads as 0
    return "";
  }
  static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
  // 440 Hz gives 69 (A4), and 261.63 Hz rounds to 60 (C4).
  const float n = 12.0f * std::log2(hz / 440.0f) + 69.0f;
  const std::int64_t note = truncate_to_i32(std::round(static_cast<double>(n)));
  // Adding 12 before the second modulo keeps the pitch class in 0..11 for negative notes; note -1
  // gives pitch 11 and octave (-1 - 11) / 12 - 1 = -2, so "B-2".
  const std::int64_t pitch = ((note % 12) + 12) % 12;
  const std::int64_t octave = (note - pitch) / 12 - 1;  // floor(note / 12) - 1
  return std::string(kNames[pitch]) + std::to_string(octave);
}

}  // namespace kest::audio
