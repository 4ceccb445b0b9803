// Notes in equal temperament with A4 = 440 Hz = MIDI note 69: note names such
// as C4, F#3, Cs4 or Bb2 to MIDI numbers, and frequencies to names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kest::audio {

// A note argument given as a number: 0 for NaN, else clamped to the signed
// 32-bit range and truncated toward zero (60.9 gives 60).
std::int32_t midi_note_from_number(double x);

// A note argument given as text: a note name (letter A..G in either case,
// then any run of '#'/'s', then any run of 'b', then a signed decimal octave),
// else the text read as a decimal number and rounded half away from zero,
// else `fallback`. Results are saturated to the signed 32-bit range.
std::int32_t midi_note_from_text(std::string_view text, std::int32_t fallback);

// 440 x 2^((n - 69) / 12) in single precision.
float midi_note_hz(std::int32_t note);

// The nearest equal-tempered note's name with its octave ("A#4", "C-1"),
// sharps only; empty text for a frequency at or below 0.
std::string note_name_of_frequency(float hz);

}  // namespace kest::audio
