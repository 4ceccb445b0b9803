// Microphone builtins: opening the default input, its level meters, its ring
// fed to the analyser or the pitch detector, and a recording hashed into a
// seed. Without a capture the meters read 0 and captures add nothing.
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "audio/pitch.hpp"
#include "builtins/analysis/analysis_family.hpp"
#include "crypto/hex.hpp"
#include "crypto/primitives.hpp"

namespace kest::builtins::analysis {
namespace {

AnalysisService& service(Interpreter& in) { return in.services.get<AnalysisService>(); }

}  // namespace

// The previous capture is closed first, so a device that allows one reader
// at a time can be opened again. A failure is reported, and leaves no capture.
CallResult mic_open(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  AnalysisService& s = service(in);
  s.mic.reset();
  s.mic.emplace();
  if (std::optional<std::string> error = s.mic->open()) {
    s.mic.reset();
    const std::string line = fmt::format("mic_open failed: {}\n", *error);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return Value::number(0);
  }
  return Value::number(1);
}

CallResult mic_peak(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  const AnalysisService& s = service(in);
  return Value::number(s.mic ? static_cast<double>(s.mic->peak()) : 0.0);
}

CallResult mic_rms(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  const AnalysisService& s = service(in);
  return Value::number(s.mic ? static_cast<double>(s.mic->rms()) : 0.0);
}

// The whole ring into the analyser (its newest 2048 are analysed), then the bands.
CallResult mic_fft(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::size_t count = 0;
  if (auto failure = arg_band_count(args, 0, 8, count)) return std::move(*failure);
  AnalysisService& s = service(in);
  if (s.mic) {
    const std::vector<float> ring = s.mic->snapshot_samples();
    s.fft.borrow_mut()->push_samples(ring);
  }
  return bands_value(s, count);
}

CallResult mic_capture(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  AnalysisService& s = service(in);
  if (s.mic) audio::append_recording(s.mic_recording, s.mic->snapshot_samples());
  return Value::number(static_cast<double>(s.mic_recording.size()));
}

CallResult mic_clear(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  service(in).mic_recording.clear();
  return Value::number(0);
}

CallResult mic_seed(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  const std::vector<std::uint8_t> bytes = audio::recording_bytes(service(in).mic_recording);
  return Value::str(crypto::encode_hex_lower(crypto::geo_holo_hash(bytes)));
}

CallResult music_mic_pitch(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  const AnalysisService& s = service(in);
  if (!s.mic) return Value::number(0);
  const std::optional<float> hz =
      audio::detect_pitch(s.mic->snapshot_samples(), s.mic->sample_rate());
  return Value::number(hz ? static_cast<double>(*hz) : 0.0);
}

}  // namespace kest::builtins::analysis
