// Pads in four player slots, polled once per frame: every pad ever seen gets
// a device number in order of first sight and, while connected, the smallest
// free slot; each poll applies the pads' changes to the slot records (sticks
// with y down, triggers, 17 buttons held now and at the previous poll).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "window/pad_library.hpp"

namespace kest::window {

inline constexpr std::size_t kPadSlots = 4;
inline constexpr std::uint8_t kNoPadButton = 255;

// The button index of a name (ASCII letters compared in lower case), 255 when
// the name is no button.
std::uint8_t pad_button_from_name(std::string_view name);

struct PadDevice {
  std::uint32_t number = 0;
  std::optional<std::uint8_t> slot;  // while connected
  bool connected = true;
};

struct PadButtonState {
  bool down = false;
  bool was_down = false;
};

struct PadRecord {
  float lx = 0;
  float ly = 0;  // the library's vertical value negated: down is positive
  float rx = 0;
  float ry = 0;
  float lt = 0;
  float rt = 0;
  std::array<PadButtonState, kPadButtonCount> buttons{};
  std::array<bool, kPadButtonCount> raw{};  // as the latest button event left it
};

class PadInput {
 public:
  explicit PadInput(std::unique_ptr<PadBackend> backend);

  // Applies what happened since the last poll; the count of connected devices.
  std::uint32_t poll();

  std::uint32_t connected_count() const;
  // Some connected device holds this slot.
  bool slot_connected(std::uint8_t slot) const;
  // The record of a slot; none for 4 and above.
  const PadRecord* record(std::uint64_t slot) const;
  bool button_down(std::uint64_t slot, std::uint8_t button) const;
  bool button_pressed(std::uint64_t slot, std::uint8_t button) const;
  const std::vector<PadDevice>& devices() const { return devices_; }

 private:
  PadDevice& device_of(PadId pad);
  void apply(const PadEvent& event);

  PadLibrary library_;
  std::map<PadId, std::uint32_t> identities_;
  std::vector<PadDevice> devices_;
  std::uint32_t next_number_ = 0;
  std::array<PadRecord, kPadSlots> pads_{};
};

}  // namespace kest::window
