// The gamepad library both gamepad layers build on: it polls a pad backend,
// keeps every pad's buttons and axes, turns the analogue triggers into button
// presses with hysteresis (press at 0.75, release at 0.65), drops stick jitter
// below a small step, and hands out the changes as events.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "window/pad_backend.hpp"

namespace kest::window {

struct PadSettings {
  float press_threshold = 0.75f;
  float release_threshold = 0.65f;
  float jitter = 0.01f;  // stick changes smaller than this are not reported
};

struct PadEvent {
  enum class Kind : std::uint8_t {
    connected,
    disconnected,
    button_pressed,
    button_released,
    button_changed,  // the analogue value of a trigger
    axis_changed,
  };
  Kind kind = Kind::connected;
  PadId pad = 0;
  PadButton button = PadButton::south;
  PadAxis axis = PadAxis::left_x;
  float value = 0;
};

class PadLibrary {
 public:
  explicit PadLibrary(std::unique_ptr<PadBackend> backend, PadSettings settings = {});

  // Polls the backend once and answers its changes in order; the pads' state
  // already includes them.
  std::vector<PadEvent> poll();

  // Connected pads in index order.
  std::vector<PadInfo> pads() const { return backend_->pads(); }
  bool connected(PadId pad) const;
  bool button_down(PadId pad, PadButton button) const;
  // The axis value; none for a pad the library does not know.
  std::optional<float> axis(PadId pad, PadAxis axis) const;

  PadBackend& backend() { return *backend_; }

 private:
  struct Pad {
    PadId id = 0;
    bool connected = false;
    std::array<bool, kPadButtonCount> buttons{};
    std::array<float, kPadAxisCount> axes{};
  };
  Pad* find(PadId id);
  const Pad* find(PadId id) const;
  void take(const RawPadEvent& raw, std::vector<PadEvent>& out);
  void set_button(Pad& pad, PadButton button, bool down, std::vector<PadEvent>& out);

  std::unique_ptr<PadBackend> backend_;
  PadSettings settings_;
  std::vector<Pad> pads_;  // every pad seen, in order of first sight
  std::vector<RawPadEvent> raw_;
};

}  // namespace kest::window
