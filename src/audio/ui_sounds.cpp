/*
 * Keeps a fixed table of named interface sounds and looks one up by exact name; any unknown name
 * gets the click sound.
 */
#include <array>

#include "audio/audio_engine.hpp"

namespace kest::audio {
namespace {

using W = SfxWave;
const std::array<UiSound, 5> kUiSounds{{
    {"tick", {W::Square, 1500, 0.12f, 0.02f}, std::nullopt},
    {"hover", {W::Sine, 880, 0.10f, 0.04f}, std::nullopt},
    {"error", {W::Saw, 180, 0.3f, 0.16f}, UiBlip{W::Saw, 140, 0.3f, 0.18f}},
    {"toggle", {W::Triangle, 520, 0.22f, 0.05f}, std::nullopt},
    {"confirm", {W::Square, 660, 0.22f, 0.07f}, UiBlip{W::Square, 990, 0.18f, 0.10f}},
}};
const UiSound kClick{"click", {W::Square, 720, 0.26f, 0.05f}, std::nullopt};

}  // namespace

const UiSound& ui_sound_preset(std::string_view name) {
  for (const UiSound& s : kUiSounds) {
    if (s.name == name) return s;
  }
  return kClick;
}

}  // namespace kest::audio
