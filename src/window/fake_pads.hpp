// A scripted pad backend for tests: pads are attached and detached, buttons
// and axes moved, and all of it reaches the library at its next poll; rumble
// calls are recorded.
#pragma once

#include <memory>
#include <vector>

#include "window/pad_backend.hpp"

namespace kest::window {

struct FakeRumble {
  PadId pad;
  std::uint16_t strong;
  std::uint16_t weak;
  std::uint32_t ms;
};

// The script, shared by the test and every backend made from it.
class FakePads {
 public:
  // Adds a pad (connected from the next poll) and answers its identity.
  PadId attach(std::string name = "Fake Pad", bool force_feedback = true);
  void detach(PadId pad);
  void button(PadId pad, PadButton button, bool down);
  void axis(PadId pad, PadAxis axis, float value);

  // A backend reading this script; the script must outlive it.
  std::unique_ptr<PadBackend> backend();

  std::vector<PadInfo> connected;
  std::vector<RawPadEvent> pending;  // delivered and emptied by the next poll
  std::vector<FakeRumble> rumbles;
  std::vector<PadId> stops;

 private:
  PadId next_id_ = 100;
};

}  // namespace kest::window
