/*
 * Maps library pad events onto four slot records. poll() makes two passes over one poll's events.
 * The first registers each pad as a device and frees the slot of each one that left; the second
 * writes button and axis changes into the record of the slot its device holds. Then each button's
 * held state moves to was_down and its latest raw state becomes down.
 */
#include "window/pad_input.hpp"

#include <string>

namespace kest::window {
namespace {

struct ButtonName {
  std::string_view name;
  std::uint8_t index;
};

constexpr ButtonName kNames[] = {
    {"a", 0},
    {"south", 0},
    {"cross", 0},
    {"b", 1},
    {"east", 1},
    {"circle", 1},
    {"x", 2},
    {"west", 2},
    {"square", 2},
    {"y", 3},
    {"north", 3},
    {"triangle", 3},
    {"lb", 4},
    {"l1", 4},
    {"left_shoulder", 4},
    {"rb", 5},
    {"r1", 5},
    {"right_shoulder", 5},
    {"lt", 6},
    {"l2", 6},
    {"left_trigger", 6},
    {"rt", 7},
    {"r2", 7},
    {"right_trigger", 7},
    {"back", 8},
    {"view", 8},
    {"share", 8},
    {"select", 8},
    {"menu", 9},
    {"start", 9},
    {"options", 9},
    {"d\xC3\xA9marrer", 9},
    {"\xD0\xBD\xD0\xB0\xD1\x87\xD0\xB0\xD1\x82\xD1\x8C", 9},
    {"home", 10},
    {"guide", 10},
    {"l3", 11},
    {"left_stick", 11},
    {"r3", 12},
    {"right_stick", 12},
    {"up", 13},
    {"dpad_up", 13},
    {"down", 14},
    {"dpad_down", 14},
    {"left", 15},
    {"dpad_left", 15},
    {"right", 16},
    {"dpad_right", 16},
};

}  // namespace

// Only ASCII letters are lowered, so "LB" finds "lb" and gives 4; other bytes must match the table
// exactly.
std::uint8_t pad_button_from_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const ButtonName& row : kNames) {
    if (row.name == lower) return row.index;
  }
  return kNoPadButton;
}

PadInput::PadInput(std::unique_ptr<PadBackend> backend) : library_(std::move(backend)) {}

PadDevice& PadInput::device_of(PadId pad) {
  auto known = identities_.find(pad);
  // Device numbers count up from 0 with one push_back each, so a number is also its index in
  // devices_.
  if (known != identities_.end()) return devices_[known->second];
  PadDevice device;
  device.number = next_number_++;
  // Takes the smallest slot no registered device holds. Slots freed by departures are reused, and
  // a fifth device connected at once gets slot 4, which apply() ignores.
  for (unsigned slot = 0; slot < 256; ++slot) {
    bool held = false;
    for (const PadDevice& other : devices_) held = held || other.slot == slot;
    if (!held) {
      device.slot = static_cast<std::uint8_t>(slot);
      break;
    }
  }
  identities_[pad] = device.number;
  devices_.push_back(device);
  return devices_.back();
}

void PadInput::apply(const PadEvent& event) {
  PadDevice& device = device_of(event.pad);
  using Kind = PadEvent::Kind;
  if (event.kind == Kind::disconnected || event.kind == Kind::connected) return;
  // A device without a slot (it left in this poll) moves no record.
  if (!device.slot || *device.slot >= kPadSlots) return;
  PadRecord& pad = pads_[*device.slot];
  switch (event.kind) {
    case Kind::button_pressed:
    case Kind::button_released:
      // raw keeps only the latest state, so a press and a release inside one poll leave it false
      // and button_pressed never sees that press.
      pad.raw[static_cast<std::size_t>(event.button)] = event.kind == Kind::button_pressed;
      return;
    case Kind::button_changed:
      if (event.button == PadButton::left_trigger) pad.lt = event.value;
      if (event.button == PadButton::right_trigger) pad.rt = event.value;
      return;
    case Kind::axis_changed:
      switch (event.axis) {
        case PadAxis::left_x:
          pad.lx = event.value;
          return;
        case PadAxis::left_y:
          pad.ly = -event.value;
          return;
        case PadAxis::right_x:
          pad.rx = event.value;
          return;
        case PadAxis::right_y:
          pad.ry = -event.value;
          return;
        case PadAxis::left_z:
          pad.lt = event.value;
          return;
        case PadAxis::right_z:
          pad.rt = event.value;
          return;
      }
      return;
    default:
      return;
  }
}

std::uint32_t PadInput::poll() {
  std::vector<PadEvent> events = library_.poll();
  // First every pad is registered and every departure frees its slot, then
  // the changes are applied to the slots as they stand.
  for (const PadEvent& event : events) {
    PadDevice& device = device_of(event.pad);
    // A departed device keeps its number and its place in devices_, but no longer counts as
    // connected or holds a slot.
    if (event.kind == PadEvent::Kind::disconnected) {
      device.connected = false;
      device.slot.reset();
    }
  }
  for (const PadEvent& event : events) apply(event);
  // Runs on all four slots at each poll, so a press stays visible to button_pressed for exactly
  // one poll.
  for (PadRecord& pad : pads_) {
    for (std::size_t b = 0; b < kPadButtonCount; ++b) {
      pad.buttons[b].was_down = pad.buttons[b].down;
      pad.buttons[b].down = pad.raw[b];
    }
  }
  return connected_count();
}

std::uint32_t PadInput::connected_count() const {
  std::uint32_t count = 0;
  for (const PadDevice& device : devices_) count += device.connected ? 1 : 0;
  return count;
}

bool PadInput::slot_connected(std::uint8_t slot) const {
  for (const PadDevice& device : devices_) {
    if (device.connected && device.slot == slot) return true;
  }
  return false;
}

const PadRecord* PadInput::record(std::uint64_t slot) const {
  return slot < kPadSlots ? &pads_[slot] : nullptr;
}

bool PadInput::button_down(std::uint64_t slot, std::uint8_t button) const {
  const PadRecord* pad = record(slot);
  // Indices past 16, such as kNoPadButton, answer false.
  return pad && button < kPadButtonCount && pad->buttons[button].down;
}

bool PadInput::button_pressed(std::uint64_t slot, std::uint8_t button) const {
  const PadRecord* pad = record(slot);
  // True only for the poll in which the button went from up to down.
  return pad && button < kPadButtonCount && pad->buttons[button].down &&
         !pad->buttons[button].was_down;
}

}  // namespace kest::window
