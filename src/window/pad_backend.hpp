// Game pads as a device source: the interface both gamepad layers read,
// with an SDL implementation (sdl_pads.hpp) and a scripted one for tests
// (fake_pads.hpp). Every pad speaks one common layout; a backend reports raw
// changes, which PadLibrary (pad_library.hpp) turns into pad state and events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest::window {

// A pad's identity for as long as its backend lives; a pad that is plugged in
// again gets a new one.
using PadId = std::uint32_t;

// The common layout's buttons, in the order of the pad input records.
enum class PadButton : std::uint8_t {
  south,
  east,
  west,
  north,
  left_shoulder,
  right_shoulder,
  left_trigger,
  right_trigger,
  select,
  start,
  mode,
  left_stick,
  right_stick,
  dpad_up,
  dpad_down,
  dpad_left,
  dpad_right,
};
inline constexpr std::size_t kPadButtonCount = 17;

// Sticks -1..1 with y growing upwards; the analogue triggers 0..1.
enum class PadAxis : std::uint8_t { left_x, left_y, right_x, right_y, left_z, right_z };
inline constexpr std::size_t kPadAxisCount = 6;

// Where a pad's layout comes from, as gamepad_list shows it.
enum class PadMapping : std::uint8_t { database, driver, none };
const char* pad_mapping_name(PadMapping mapping);  // "SdlMappings", "Driver", "None"

struct PadInfo {
  PadId id = 0;
  std::string name;
  bool force_feedback = false;
  PadMapping mapping = PadMapping::none;
};

// One raw change of a backend.
struct RawPadEvent {
  enum class Kind : std::uint8_t { connected, disconnected, button, axis };
  Kind kind = Kind::connected;
  PadId pad = 0;
  PadButton button = PadButton::south;  // button: which, `down` its state
  bool down = false;
  PadAxis axis = PadAxis::left_x;  // axis: which, `value` its value
  float value = 0;
};

class PadBackend {
 public:
  virtual ~PadBackend() = default;
  // Gathers what happened since the last call without waiting; pads present
  // when the backend was made are reported connected by its first poll.
  virtual void poll(std::vector<RawPadEvent>& out) = 0;
  // The pads connected now, in index order.
  virtual std::vector<PadInfo> pads() const = 0;
  // Starts both motors (0..65535 each) for `ms` milliseconds, replacing any
  // rumble the pad plays; false when the pad cannot rumble.
  virtual bool rumble(PadId pad, std::uint16_t strong, std::uint16_t weak, std::uint32_t ms) = 0;
  virtual void stop_rumble(PadId pad) = 0;
};

}  // namespace kest::window
