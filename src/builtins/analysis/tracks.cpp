// Analyses of loaded tracks (tempo, onsets, beat grid, key), the pitch score,
// and the family table. A track index that names nothing gives the neutral
// result; every analysis is computed afresh from the track's mono samples.
#include <utility>

#include "audio/music_analysis.hpp"
#include "audio/pitch.hpp"
#include "builtins/analysis/analysis_family.hpp"
#include "builtins/args.hpp"
#include "builtins/music/music_family.hpp"

namespace kest::builtins::analysis {
namespace {

// The track named by the index argument at 0 (default 0), or null; a failed
// conversion is returned in `failure`.
const audio::DecodedAudio* arg_track(Interpreter& in, const ValueList& args,
                                     std::optional<Flow>& failure) {
  // The track index defaults to 0, the first loaded track.
  double index = 0;
  // The error travels through the out parameter because the return slot carries the track pointer.
  failure = arg_number(args, 0, 0, index);
  if (failure) return nullptr;
  const music::MusicService& m = in.services.get<music::MusicService>();
  const std::optional<std::size_t> i = music::list_index(index, m.tracks.size());
  // The pointer refers into m.tracks and is used by the calling arm before anything else runs.
  return i ? &m.tracks[*i] : nullptr;
}

}  // namespace

CallResult music_bpm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::optional<Flow> failure;
  const audio::DecodedAudio* track = arg_track(in, args, failure);
  // A conversion error is checked before the null track, so a bad index is reported rather than
  // treated as naming nothing.
  if (failure) return std::move(*failure);
  // An index naming no track gives 0 BPM.
  if (!track) return Value::number(0);
  return Value::number(static_cast<double>(audio::estimate_bpm(track->mono, track->sample_rate)));
}

CallResult music_onsets(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::optional<Flow> failure;
  const audio::DecodedAudio* track = arg_track(in, args, failure);
  if (failure) return std::move(*failure);
  // An index naming no track gives an empty list; the analysis is recomputed from the mono samples
  // on each call.
  if (!track) return Value::list(ValueList{});
  return Value::list(floats_to_values(audio::detect_onsets(track->mono, track->sample_rate)));
}

CallResult music_beat_grid(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::optional<Flow> failure;
  const audio::DecodedAudio* track = arg_track(in, args, failure);
  if (failure) return std::move(*failure);
  if (!track) return Value::list(ValueList{});
  // Beat-grid times come back from the engine as 32-bit floats and are widened one by one.
  return Value::list(floats_to_values(audio::compute_beat_grid(track->mono, track->sample_rate)));
}

CallResult music_key(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::optional<Flow> failure;
  const audio::DecodedAudio* track = arg_track(in, args, failure);
  if (failure) return std::move(*failure);
  // An index naming no track gives empty text as the key.
  if (!track) return Value::str("");
  return Value::str(audio::detect_key(track->mono, track->sample_rate));
}

CallResult music_pitch_score(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  double a = 0, b = 0;
  // Both pitches default to 0 and are converted in order, so an error in the first hides one in
  // the second.
  if (auto failure = arg_number(args, 0, 0, a)) return std::move(*failure);
  if (auto failure = arg_number(args, 1, 0, b)) return std::move(*failure);
  // Both doubles are narrowed to float for the scorer, and its float result is widened back.
  return Value::number(
      static_cast<double>(audio::score_pitch(static_cast<float>(a), static_cast<float>(b))));
}

}  // namespace kest::builtins::analysis

namespace kest::builtins {
namespace {

using namespace analysis;

// clang-format off
constexpr BuiltinEntry kAnalysisBuiltins[] = {
    {BuiltinId::fft_bands, fft_bands},
    {BuiltinId::fft_beat, fft_beat},
    {BuiltinId::fft_beat_ratio, fft_beat_ratio},
    {BuiltinId::fft_dominant_freq, fft_dominant_freq},
    {BuiltinId::fft_push, fft_push},
    {BuiltinId::fft_rms, fft_rms},
    {BuiltinId::mic_capture, mic_capture},
    {BuiltinId::mic_clear, mic_clear},
    {BuiltinId::mic_fft, mic_fft},
    {BuiltinId::mic_open, mic_open},
    {BuiltinId::mic_peak, mic_peak},
    {BuiltinId::mic_rms, mic_rms},
    {BuiltinId::mic_seed, mic_seed},
    {BuiltinId::music_beat_grid, music_beat_grid},
    {BuiltinId::music_bpm, music_bpm},
    {BuiltinId::music_fft, music_fft},
    {BuiltinId::music_key, music_key},
    {BuiltinId::music_mic_pitch, music_mic_pitch},
    {BuiltinId::music_onsets, music_onsets},
    {BuiltinId::music_pitch_score, music_pitch_score},
};
// clang-format on

}  // namespace

// Unlike the other tables, this one lists arms from microphone.cpp, spectrum.cpp and this file,
// brought in by the using directive above.
std::span<const BuiltinEntry> analysis_builtins() { return kAnalysisBuiltins; }

}  // namespace kest::builtins
