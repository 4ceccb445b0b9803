// The one-active-pad gamepad layer: made on the first poll, list or rumble,
// polled once per frame, answering the active pad's buttons and axes by name,
// describing the pads as text, rumbling the active pad and keeping the Start
// edge that lets Enter be confirmed with a pad. The active pad is the one
// that produced the last event.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/clock.hpp"
#include "window/pad_library.hpp"

namespace kest::window {

// Makes a backend; none when the pads cannot be reached.
using PadOpener = std::function<std::unique_ptr<PadBackend>()>;
// SDL's pads (open_sdl_pads), none on failure.
PadOpener sdl_pad_opener();

// A rumble magnitude 0..65535 from a script's 0..1 (below 0 is 0, above 1 full).
std::uint16_t rumble_magnitude(float m);

class GamepadLayer {
 public:
  explicit GamepadLayer(PadOpener open = sdl_pad_opener(), Clock& clock = system_clock());
  GamepadLayer(const GamepadLayer&) = delete;
  GamepadLayer& operator=(const GamepadLayer&) = delete;
  ~GamepadLayer();

  bool created() const { return library_.has_value(); }

  void poll();
  std::string list();
  // The active pad holds a face, shoulder, trigger, Start, Select or d-pad button.
  bool any() const;
  // By the names "a", "b", "x", "y", "l1", "r1", "l2", "r2", "l3", "r3",
  // "select", "start", "dup", "ddown", "dleft", "dright" (exact).
  bool button(std::string_view name) const;
  // "lx", "ly", "rx", "ry" (sticks, y up) and "l2", "r2" (triggers); 0 otherwise.
  float axis(std::string_view name) const;
  // Both motors for `ms` milliseconds on the active pad, when it can rumble.
  void rumble(float weak, float strong, std::uint32_t ms);
  // Start went down at the last poll.
  bool start_pressed() const { return active_ && start_pressed_; }

 private:
  bool ensure();

  struct Rumble {
    PadId pad;
    std::chrono::nanoseconds end;
  };

  PadOpener open_;
  Clock& clock_;
  std::optional<PadLibrary> library_;
  std::optional<PadId> active_;
  std::vector<Rumble> rumbles_;  // in start order, one per pad at most
  bool start_pressed_ = false;
  bool start_held_ = false;
};

}  // namespace kest::window
