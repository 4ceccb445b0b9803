// Spectrum builtins: samples pushed by scripts or taken from the loaded
// track at the music position, read back as bands, dominant frequency, RMS
// and a beat flag.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "builtins/analysis/analysis_family.hpp"
#include "builtins/args.hpp"
#include "builtins/music/music_family.hpp"

namespace kest::builtins::analysis {
namespace {

// The service is looked up again on each call; no reference is kept between calls.
AnalysisService& service(Interpreter& in) { return in.services.get<AnalysisService>(); }

// A non-negative f32 sample position to an index: truncated, NaN 0, saturating.
std::uint64_t position_index(float x) {
  // Written as !(x > 0) so that NaN, for which every comparison is false, falls into the zero case
  // along with 0 and negatives.
  if (!(x > 0.0f)) return 0;
  // 18446744073709551616 is 2^64, exactly representable as a float. Converting a float at or above
  // it to uint64 is undefined, so such positions saturate instead.
  if (x >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

}  // namespace

std::optional<Flow> arg_band_count(const ValueList& args, std::size_t i, double fallback,
                                   std::size_t& out) {
  double d = 0;
  if (auto failure = arg_number(args, i, fallback, d)) return failure;
  // The index is capped before it is narrowed to size_t, so a request of 1e9 bands yields 65536.
  out = static_cast<std::size_t>(std::min<std::uint64_t>(to_index(d), kMaxBands));
  return std::nullopt;
}

Value bands_value(AnalysisService& s, std::size_t count) {
  // Unlike fft_bands, this path does not update last_fft_bands, so mic_fft and music_fft leave the
  // texture's copy as it was.
  auto fft = s.fft.borrow();
  return Value::list(floats_to_values(fft->compute_bands(count)));
}

CallResult fft_push(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // A missing or non-list first argument is ignored without error, and non-number items in the
  // list are skipped.
  if (args.empty() || !args[0].is_list()) return Value::unit();
  const std::vector<float> samples = collect_numbers_f32(args[0].items());
  service(in).fft.borrow_mut()->push_samples(samples);
  return Value::unit();
}

CallResult fft_bands(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::size_t count = 0;
  if (auto failure = arg_band_count(args, 0, 32, count)) return std::move(*failure);
  AnalysisService& s = service(in);
  // Computed once, copied into last_fft_bands, then returned, so the shared copy matches exactly
  // what the script received.
  std::vector<float> bands = s.fft.borrow()->compute_bands(count);
  *s.last_fft_bands.borrow_mut() = bands;
  return Value::list(floats_to_values(bands));
}

CallResult fft_dominant_freq(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(static_cast<double>(service(in).fft.borrow()->dominant_frequency()));
}

CallResult fft_rms(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(static_cast<double>(service(in).fft.borrow()->rms()));
}

// Each of these readers takes a shared borrow and reports the analyser's current state without
// pushing samples.
CallResult fft_beat(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::boolean(service(in).fft.borrow()->beat());
}

CallResult fft_beat_ratio(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(static_cast<double>(service(in).fft.borrow()->beat_ratio()));
}

// Up to 2048 mono samples of the track from the music position, when at
// least 65 remain; then the bands.
CallResult music_fft(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  double index = 0;
  std::size_t count = 0;
  // The track index is converted before the band count, and either failure returns before anything
  // is pushed.
  if (auto failure = arg_number(args, 0, 0, index)) return std::move(*failure);
  if (auto failure = arg_band_count(args, 1, 16, count)) return std::move(*failure);
  music::MusicService& m = in.services.get<music::MusicService>();
  AnalysisService& s = service(in);
  // An index that names no track skips the push, and the bands of whatever the analyser already
  // holds are returned.
  if (std::optional<std::size_t> i = music::list_index(index, m.tracks.size())) {
    const audio::DecodedAudio& track = m.tracks[*i];
    // Without an engine the position is 0, so the track's opening is analysed.
    const float seconds = m.engine() ? m.engine()->position() : 0.0f;
    // Seconds times the sample rate gives the start sample: 1.5 s at 44100 Hz is sample 66150.
    const std::uint64_t start = position_index(seconds * static_cast<float>(track.sample_rate));
    const std::size_t length = track.mono.size();
    if (start < length) {
      // The window ends at kFftSize samples past the start or at the track's end, whichever comes
      // first.
      const std::size_t end = std::min<std::size_t>(start + audio::kFftSize, length);
      // Fewer than 65 remaining samples push nothing. With a 100-sample track and start 50, end is
      // 100, and 100 > 114 fails.
      if (end > start + 64) {
        s.fft.borrow_mut()->push_samples(
            std::span<const float>(track.mono).subspan(start, end - start));
      }
    }
  }
  // Bands are returned in every case, including when nothing was pushed.
  return bands_value(s, count);
}

}  // namespace kest::builtins::analysis
