/*
 * Keeps a state copy of every pad a backend has mentioned and filters the backend's raw changes
 * into PadEvents. poll() refills a reused buffer from the backend and passes each change, in
 * order, through take(). take() updates the pad's copy and appends events only for real changes.
 * set_button is the single path for press and release events, so a button never reports the same
 * state twice in a row. The queries read the copies, not the backend.
 */
#include "window/pad_library.hpp"

#include <cmath>

namespace kest::window {

const char* pad_mapping_name(PadMapping mapping) {
  switch (mapping) {
    case PadMapping::database:
      return "SdlMappings";
    case PadMapping::driver:
      return "Driver";
    case PadMapping::none:
      break;
  }
  return "None";
}

PadLibrary::PadLibrary(std::unique_ptr<PadBackend> backend, PadSettings settings)
    : backend_(std::move(backend)), settings_(settings) {}

PadLibrary::Pad* PadLibrary::find(PadId id) {
  for (Pad& pad : pads_) {
    if (pad.id == id) return &pad;
  }
  return nullptr;
}

const PadLibrary::Pad* PadLibrary::find(PadId id) const {
  for (const Pad& pad : pads_) {
    if (pad.id == id) return &pad;
  }
  return nullptr;
}

std::vector<PadEvent> PadLibrary::poll() {
  raw_.clear();
  backend_->poll(raw_);
  std::vector<PadEvent> out;
  for (const RawPadEvent& raw : raw_) take(raw, out);
  return out;
}

void PadLibrary::set_button(Pad& pad, PadButton button, bool down, std::vector<PadEvent>& out) {
  bool& held = pad.buttons[static_cast<std::size_t>(button)];
  if (held == down) return;
  held = down;
  PadEvent event;
  event.kind = down ? PadEvent::Kind::button_pressed : PadEvent::Kind::button_released;
  event.pad = pad.id;
  event.button = button;
  event.value = down ? 1.0f : 0.0f;
  out.push_back(event);
}

void PadLibrary::take(const RawPadEvent& raw, std::vector<PadEvent>& out) {
  Pad* pad = find(raw.pad);
  // A pad first seen through any kind of event is added as not yet connected, so its connected
  // event still goes out.
  if (!pad) {
    pads_.push_back(Pad{raw.pad});
    pad = &pads_.back();
  }
  PadEvent event;
  event.pad = raw.pad;
  switch (raw.kind) {
    case RawPadEvent::Kind::connected:
      if (pad->connected) return;
      pad->connected = true;
      event.kind = PadEvent::Kind::connected;
      out.push_back(event);
      return;
    case RawPadEvent::Kind::disconnected:
      if (!pad->connected) return;
      pad->connected = false;
      event.kind = PadEvent::Kind::disconnected;
      out.push_back(event);
      return;
    case RawPadEvent::Kind::button:
      // Trigger presses come from the trigger axes alone.
      if (raw.button == PadButton::left_trigger || raw.button == PadButton::right_trigger) return;
      set_button(*pad, raw.button, raw.down, out);
      return;
    case RawPadEvent::Kind::axis:
      break;
  }
  float& value = pad->axes[static_cast<std::size_t>(raw.axis)];
  bool trigger = raw.axis == PadAxis::left_z || raw.axis == PadAxis::right_z;
  if (raw.value == value) return;
  // Sticks drift a little at rest; triggers are exact and cross thresholds.
  bool to_rest = raw.value == 0.0f;
  // Written as !(>=), so a NaN value is dropped too. With jitter 0.01, a stick at 0.500 ignores
  // 0.505, keeps 0.500, and then reports 0.512.
  if (!trigger && !to_rest && !(std::fabs(raw.value - value) >= settings_.jitter)) return;
  value = raw.value;
  if (!trigger) {
    event.kind = PadEvent::Kind::axis_changed;
    event.axis = raw.axis;
    event.value = value;
    out.push_back(event);
    return;
  }
  // A trigger sends its analogue value first, then at most one press or release.
  PadButton button =
      raw.axis == PadAxis::left_z ? PadButton::left_trigger : PadButton::right_trigger;
  event.kind = PadEvent::Kind::button_changed;
  event.button = button;
  event.value = value;
  out.push_back(event);
  bool held = pad->buttons[static_cast<std::size_t>(button)];
  // Hysteresis: from rest, 0.8 presses; 0.7 changes nothing either way; 0.6 releases. The held
  // state read before this step picks which test applies.
  if (!held && value >= settings_.press_threshold) set_button(*pad, button, true, out);
  if (held && value <= settings_.release_threshold) set_button(*pad, button, false, out);
}

bool PadLibrary::connected(PadId id) const {
  // A pad the library never saw counts as disconnected and as pressing nothing.
  const Pad* pad = find(id);
  return pad && pad->connected;
}

bool PadLibrary::button_down(PadId id, PadButton button) const {
  const Pad* pad = find(id);
  return pad && pad->buttons[static_cast<std::size_t>(button)];
}

std::optional<float> PadLibrary::axis(PadId id, PadAxis axis) const {
  const Pad* pad = find(id);
  if (!pad) return std::nullopt;
  return pad->axes[static_cast<std::size_t>(axis)];
}

}  // namespace kest::window
