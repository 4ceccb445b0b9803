// A value or the text of why there is none: how the audio engine reports failures.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kest::audio {

template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;  // set when value is empty

  static Outcome ok(T v) { return Outcome{std::optional<T>(std::move(v)), {}}; }
  static Outcome fail(std::string text) { return Outcome{std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace kest::audio
