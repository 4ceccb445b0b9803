/*
 * Implements the one-active-pad layer on top of PadLibrary. ensure opens the backend lazily. Each
 * poll drains library events to choose the active pad, tracks the Start edge and stops rumbles
 * whose end has passed. Name lookups map script names through kButtons and kAxes to the active
 * pad's state. rumble sends the request with slack and records its end for the poll to stop.
 */
#include "window/gamepad_layer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "window/sdl_pads.hpp"

namespace kest::window {
namespace {

struct ButtonName {
  std::string_view name;
  PadButton button;
};

constexpr ButtonName kButtons[] = {
    {"a", PadButton::south},          {"b", PadButton::east},
    {"x", PadButton::west},           {"y", PadButton::north},
    {"l1", PadButton::left_shoulder}, {"r1", PadButton::right_shoulder},
    {"l2", PadButton::left_trigger},  {"r2", PadButton::right_trigger},
    {"l3", PadButton::left_stick},    {"r3", PadButton::right_stick},
    {"select", PadButton::select},    {"start", PadButton::start},
    {"dup", PadButton::dpad_up},      {"ddown", PadButton::dpad_down},
    {"dleft", PadButton::dpad_left},  {"dright", PadButton::dpad_right},
};

struct AxisName {
  std::string_view name;
  PadAxis axis;
};

constexpr AxisName kAxes[] = {
    {"lx", PadAxis::left_x},  {"ly", PadAxis::left_y}, {"rx", PadAxis::right_x},
    {"ry", PadAxis::right_y}, {"l2", PadAxis::left_z}, {"r2", PadAxis::right_z},
};

// The buttons gamepad_any tests, in its order.
constexpr PadButton kAnyButtons[] = {
    PadButton::south,        PadButton::east,          PadButton::west,
    PadButton::north,        PadButton::left_shoulder, PadButton::right_shoulder,
    PadButton::left_trigger, PadButton::right_trigger, PadButton::start,
    PadButton::select,       PadButton::dpad_up,       PadButton::dpad_down,
    PadButton::dpad_left,    PadButton::dpad_right,
};

// Rumbles outlast the asked time by one 50 ms step, as the poll's stop does.
constexpr std::uint32_t kRumbleSlack = 50;

}  // namespace

PadOpener sdl_pad_opener() {
  return [] { return open_sdl_pads().backend; };
}

std::uint16_t rumble_magnitude(float m) {
  // For example, 0.5 gives 32767 after truncation, and NaN fails the !(m > 0) test and gives 0.
  if (m > 1.0f) return 65535;
  if (!(m > 0.0f)) return 0;
  return static_cast<std::uint16_t>(m * 65535.0f);
}

GamepadLayer::GamepadLayer(PadOpener open, Clock& clock) : open_(std::move(open)), clock_(clock) {}

// Stops every pad still listed as rumbling, so no motor keeps running after the layer is gone.
GamepadLayer::~GamepadLayer() {
  if (!library_) return;
  for (const Rumble& r : rumbles_) library_->backend().stop_rumble(r.pad);
}

bool GamepadLayer::ensure() {
  if (library_) return true;
  // A missing opener or a failed open leaves library_ empty, so every later call tries to open
  // again.
  std::unique_ptr<PadBackend> backend = open_ ? open_() : nullptr;
  if (!backend) return false;
  library_.emplace(std::move(backend));
  // The pads already plugged in; the first of them starts as the active pad.
  library_->poll();
  std::vector<PadInfo> pads = library_->pads();
  if (!pads.empty()) active_ = pads.front().id;
  return true;
}

void GamepadLayer::poll() {
  if (!ensure()) return;
  // Whichever pad produced the last event of this poll becomes active, so touching another pad
  // switches to it.
  for (const PadEvent& event : library_->poll()) active_ = event.pad;
  // Falls back to the first listed pad only while no pad has ever been active, because active_ is
  // never cleared.
  if (!active_) {
    std::vector<PadInfo> pads = library_->pads();
    if (!pads.empty()) active_ = pads.front().id;
  }
  // start_pressed_ is true only at the first poll that finds Start held. It stays false while
  // Start is held and rearms once Start is released.
  if (active_ && library_->button_down(*active_, PadButton::start)) {
    start_pressed_ = !start_held_;
    start_held_ = true;
  } else {
    start_pressed_ = false;
    start_held_ = false;
  }
  auto now = clock_.monotonic();
  // Rumbles whose end has arrived are stopped and dropped; later ones wait for a later poll.
  std::erase_if(rumbles_, [&](const Rumble& r) {
    if (r.end > now) return false;
    library_->backend().stop_rumble(r.pad);
    return true;
  });
}

std::string GamepadLayer::list() {
  if (!ensure()) return "(gamepad support could not be started)\n";
  std::string text;
  int number = 0;
  // Pads are numbered from 1 in the library's order, and the text is rebuilt on each call.
  for (const PadInfo& pad : library_->pads()) {
    text += fmt::format("{}: \"{}\" connected=true rumble={} map={}\n", ++number, pad.name,
                        pad.force_feedback, pad_mapping_name(pad.mapping));
  }
  if (number == 0) {
    text = "(no gamepads found; switch the controller to its PC / X-input mode)\n";
  }
  return text;
}

bool GamepadLayer::any() const {
  if (!library_ || !active_) return false;
  return std::any_of(std::begin(kAnyButtons), std::end(kAnyButtons),
                     [&](PadButton b) { return library_->button_down(*active_, b); });
}

bool GamepadLayer::button(std::string_view name) const {
  if (!library_ || !active_) return false;
  for (const ButtonName& row : kButtons) {
    // An unknown name gives false rather than an error.
    if (row.name == name) return library_->button_down(*active_, row.button);
  }
  return false;
}

float GamepadLayer::axis(std::string_view name) const {
  if (!library_ || !active_) return 0;
  for (const AxisName& row : kAxes) {
    // An axis the library has no value for reads as 0.
    if (row.name == name) return library_->axis(*active_, row.axis).value_or(0.0f);
  }
  return 0;
}

void GamepadLayer::rumble(float weak, float strong, std::uint32_t ms) {
  if (!ensure() || !active_) return;
  // The sent duration adds kRumbleSlack but saturates at the uint32 maximum. For example, ms =
  // 4294967290 sends 4294967295.
  PadId pad = *active_;
  // The pad is told the whole time, so it stops by itself even when the
  // script never polls again; the poll stops it as well.
  std::uint32_t duration = ms > std::numeric_limits<std::uint32_t>::max() - kRumbleSlack
                               ? std::numeric_limits<std::uint32_t>::max()
                               : ms + kRumbleSlack;
  // The backend takes strong before weak, the reverse of this method's parameter order.
  if (!library_->backend().rumble(pad, rumble_magnitude(strong), rumble_magnitude(weak),
                                  duration)) {
    // A refused rumble leaves any earlier record for the pad in place, so that rumble is still
    // stopped on time.
    return;
  }
  // The new rumble replaced any older one on this pad, whose end must not
  // stop it.
  std::erase_if(rumbles_, [&](const Rumble& r) { return r.pad == pad; });
  // The end is computed in 64-bit milliseconds, so the slack cannot wrap here. For example, ms =
  // 200 ends 250 ms after now.
  rumbles_.push_back(
      {pad, clock_.monotonic() + std::chrono::milliseconds(std::uint64_t{ms} + kRumbleSlack)});
}

}  // namespace kest::window
