// Music builtins that only convert: note names and frequencies, and the
// timing grades of a rhythm game.
#include <cmath>
#include <limits>

#include "audio/note_names.hpp"
#include "builtins/args.hpp"
#include "builtins/music/music_family.hpp"

namespace kest::builtins::music {

CallResult music_note_name(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  double hz = 0;
  if (auto failure = arg_number(args, 0, 0, hz)) return std::move(*failure);
  return Value::str(audio::note_name_of_frequency(static_cast<float>(hz)));
}

CallResult music_hz(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::number(static_cast<double>(audio::midi_note_hz(arg_as_midi_note(args, 0, 69))));
}

// Grade of a timing error in milliseconds: 0 (within 30) to 4 (beyond 140 or NaN).
CallResult music_judge(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  double ms = 0;
  if (auto failure = arg_number(args, 0, 9999, ms)) return std::move(*failure);
  const float e = std::fabs(static_cast<float>(ms));
  int grade = 4;
  if (e <= 30.0f) {
    grade = 0;
  } else if (e <= 60.0f) {
    grade = 1;
  } else if (e <= 100.0f) {
    grade = 2;
  } else if (e <= 140.0f) {
    grade = 3;
  }
  return Value::number(grade);
}

CallResult music_grade_name(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  static constexpr const char* kNames[] = {"PERFECT", "GREAT", "GOOD", "OK"};
  if (args.empty()) return Value::str("MISS");
  double d = 0;
  if (auto failure = arg_number(args, 0, 0, d)) return std::move(*failure);
  const std::int32_t grade = audio::midi_note_from_number(d);  // truncated, saturating, NaN 0
  return Value::str(grade >= 0 && grade < 4 ? kNames[grade] : "MISS");
}

}  // namespace kest::builtins::music
