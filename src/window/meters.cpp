/*
 * Implements the frame-rate and phase meters, each enabled by an environment variable. A
 * per-thread FrameMeters sends their lines to a print callback or to stderr. Both meters
 * accumulate over kMeterPeriod frames, emit one averaged line, then reset their sums.
 */
#include "window/meters.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/utf8.hpp"

namespace kest::window {

bool fps_meter_on(const char* value) {
  // An empty value, "0" or invalid UTF-8 leaves the meter off; any other set value turns it on.
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 && is_valid_utf8(value);
}

// Merely being set, even to an empty value, turns the phase meter on.
bool phase_meter_on(const char* value) { return value != nullptr; }

std::optional<std::string> FrameRateMeter::tick(double now) {
  if (!on_) return std::nullopt;
  std::optional<std::string> line;
  // The first tick only stores a timestamp, and averages count the gaps between ticks, so the
  // first line needs kMeterPeriod + 1 ticks.
  if (last_ > 0) {
    sum_ += now - last_;
    frames_ += 1;
    if (frames_ == kMeterPeriod) {
      double per_frame = sum_ / frames_;
      char text[128];
      std::snprintf(text, sizeof text, "[fps] %.1f fps  (%.2f ms/frame, wall, %u frames)",
                    1.0 / per_frame, per_frame * 1000.0, frames_);
      line = text;
      frames_ = 0;
      sum_ = 0;
    }
  }
  last_ = now;
  return line;
}

void PhaseProfiler::record(Phase slot, std::chrono::nanoseconds duration) {
  // Zero and negative durations are ignored.
  if (on_ && duration.count() > 0) sums_[static_cast<std::size_t>(slot)] += duration.count();
}

std::optional<std::string> PhaseProfiler::report() {
  if (!on_) return std::nullopt;
  frames_ += 1;
  if (frames_ < kMeterPeriod) return std::nullopt;
  // Converts a nanosecond sum to milliseconds per frame: a sum of S ns over N frames prints S /
  // 1e6 / N.
  auto average = [&](Phase slot) {
    return static_cast<double>(sums_[static_cast<std::size_t>(slot)]) / 1e6 /
           static_cast<double>(frames_);
  };
  char text[160];
  std::snprintf(text, sizeof text,
                "[phase] sort=%.2f flush=%.2f toon=%.2f blit=%.2f distort=%.2f ms/frame",
                average(Phase::sort), average(Phase::flush), average(Phase::toon),
                average(Phase::blit), average(Phase::distort));
  frames_ = 0;
  sums_ = {};
  return std::string(text);
}

void FrameMeters::emit(const std::optional<std::string>& line) const {
  if (!line) return;
  if (print) {
    print(*line);
  } else {
    // Without a print callback, each line goes to stderr with a newline.
    std::fprintf(stderr, "%s\n", line->c_str());
  }
}

FrameMeters& thread_frame_meters() {
  // Each thread reads the environment once, on its first call, so later changes to the variables
  // are not seen.
  thread_local FrameMeters meters{FrameRateMeter(fps_meter_on(std::getenv("KEST_FPS"))),
                                  PhaseProfiler(phase_meter_on(std::getenv("KEST_PHASE"))),
                                  nullptr};
  return meters;
}

}  // namespace kest::window
