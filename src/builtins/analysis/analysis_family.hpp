// The analysis family's state: the run's one spectrum analyser with the copy
// of the last bands a script asked for (read by the frequency-map texture),
// the optional microphone capture and the recording made from its ring.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/fft_analyzer.hpp"
#include "audio/mic_capture.hpp"
#include "builtins/family.hpp"
#include "runtime/borrow_cell.hpp"
#include "runtime/services.hpp"

namespace kest::builtins::analysis {

// The largest band count a builtin computes; larger requests are cut to it
// (the 1024 bins of the analyser repeat long before).
inline constexpr std::size_t kMaxBands = 65536;

struct AnalysisService : Service {
  BorrowCell<audio::FftAnalyzer> fft;
  BorrowCell<std::vector<float>> last_fft_bands;  // empty until the first fft_bands
  std::optional<audio::MicCapture> mic;
  std::vector<float> mic_recording;  // at most 96000 samples
};

// A band count argument: truncated, negative and NaN 0, at most kMaxBands.
std::optional<Flow> arg_band_count(const ValueList& args, std::size_t i, double fallback,
                                   std::size_t& out);

// The bands of the analyser's current contents as a list of numbers.
Value bands_value(AnalysisService& s, std::size_t count);

// The arms, by file.
CallResult fft_push(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult fft_bands(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult fft_dominant_freq(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult fft_rms(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult fft_beat(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult fft_beat_ratio(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_fft(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult mic_open(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mic_peak(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mic_rms(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mic_fft(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mic_capture(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mic_clear(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mic_seed(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_mic_pitch(Interpreter&, std::string_view, ValueList&, std::uint8_t);

CallResult music_bpm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_onsets(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_beat_grid(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_key(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult music_pitch_score(Interpreter&, std::string_view, ValueList&, std::uint8_t);

}  // namespace kest::builtins::analysis
