// The frame meters: the frame-rate report of KEST_FPS and the phase report of
// KEST_PHASE, both printed on standard error every 120 presented frames.
// Each thread has its own pair, switched on or off once when first used.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kest::window {

inline constexpr std::uint32_t kMeterPeriod = 120;

// KEST_FPS switches the report on when set, valid UTF-8, not empty and not "0".
bool fps_meter_on(const char* value);
// KEST_PHASE switches the report on when set, whatever its value.
bool phase_meter_on(const char* value);

class FrameRateMeter {
 public:
  explicit FrameRateMeter(bool on = false) : on_(on) {}

  // One step per present, given the wall-clock seconds at its start; the
  // "[fps] ..." line when this step completes a period.
  std::optional<std::string> tick(double now);
  bool on() const { return on_; }

 private:
  bool on_;
  double last_ = 0;
  double sum_ = 0;
  std::uint32_t frames_ = 0;
};

// Phase slots; the report lists them as sort, flush, toon, blit, distort.
enum class Phase : std::uint8_t { flush = 0, toon = 1, blit = 2, distort = 3, sort = 4 };

class PhaseProfiler {
 public:
  explicit PhaseProfiler(bool on = false) : on_(on) {}

  void record(Phase slot, std::chrono::nanoseconds duration);
  // One step per present; the "[phase] ..." line when it completes a period.
  std::optional<std::string> report();
  bool on() const { return on_; }

 private:
  bool on_;
  std::uint64_t frames_ = 0;
  std::array<std::uint64_t, 5> sums_{};
};

// Both meters and where their lines go (standard error unless replaced).
struct FrameMeters {
  FrameRateMeter fps;
  PhaseProfiler phases;
  std::function<void(const std::string&)> print;  // gets the line without "\n"

  void emit(const std::optional<std::string>& line) const;
};

// This thread's meters, switched on from KEST_FPS and KEST_PHASE at first use.
FrameMeters& thread_frame_meters();

}  // namespace kest::window
