// Instrument patch files: UTF-8 text of key=value settings read onto the
// default patch. Nothing in the content is an error: unknown keys, tokens
// without "=" and unreadable values are absorbed (a value that is not a
// finite number gives the key's default, so no NaN reaches a voice).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "audio/outcome.hpp"
#include "audio/synth_voice.hpp"

namespace kest::audio {

// Reads the file; fails only with the system's text for an unreadable file
// or "stream did not contain valid UTF-8".
Outcome<Patch> parse_patch(const std::string& path);
// The same on text already read.
Patch parse_patch_text(std::string_view text);

// "attack,decay,sustain,release"; a missing piece gives 0.005, 0.1, 0.8 and
// 0.3, a piece that is not a finite number gives 0.
Adsr parse_adsr(std::string_view text);
// saw/sawtooth, sq/square/pulse, tri/triangle, noise/white (any case); else sine.
Waveform waveform_from_name(std::string_view text);
// All decimal digits of the text joined (op12 and o1p2 give 12): N >= 1 that
// fits 64 bits names operator N, that is index N - 1.
std::optional<std::uint64_t> digits_index(std::string_view text);

}  // namespace kest::audio
