/*
 * Implements the test pad script. attach, detach, button and axis append raw events to pending,
 * and each backend made from the script drains pending on every poll, so input queued between
 * polls arrives in order. Backends hold only a reference to the script: they read connected, and
 * they write rumbles and stops into it.
 */
#include "window/fake_pads.hpp"

#include <algorithm>

namespace kest::window {
namespace {

class FakeBackend final : public PadBackend {
 public:
  explicit FakeBackend(FakePads& script) : script_(script) {}

  void poll(std::vector<RawPadEvent>& out) override {
    // The first poll of each backend also reports every pad already in connected. Each such event
    // carries only the pad id, with other fields at their defaults, and these events come before
    // the queued ones.
    if (first_) {
      first_ = false;
      for (const PadInfo& pad : script_.connected) {
        RawPadEvent event;
        event.pad = pad.id;
        out.push_back(event);
      }
    }
    out.insert(out.end(), script_.pending.begin(), script_.pending.end());
    script_.pending.clear();
  }
  std::vector<PadInfo> pads() const override { return script_.connected; }
  bool rumble(PadId pad, std::uint16_t strong, std::uint16_t weak, std::uint32_t ms) override {
    auto it = std::find_if(script_.connected.begin(), script_.connected.end(),
                           [&](const PadInfo& p) { return p.id == pad; });
    // Returns false, recording nothing, for unknown or detached pads and for pads attached without
    // force feedback.
    if (it == script_.connected.end() || !it->force_feedback) return false;
    script_.rumbles.push_back({pad, strong, weak, ms});
    return true;
  }
  void stop_rumble(PadId pad) override { script_.stops.push_back(pad); }

 private:
  FakePads& script_;
  bool first_ = true;
};

}  // namespace

PadId FakePads::attach(std::string name, bool force_feedback) {
  PadInfo info;
  // Ids count up from 100 and are never reused, even after detach.
  info.id = next_id_++;
  info.name = std::move(name);
  info.force_feedback = force_feedback;
  info.mapping = PadMapping::database;
  connected.push_back(info);
  RawPadEvent event;
  event.kind = RawPadEvent::Kind::connected;
  event.pad = info.id;
  pending.push_back(event);
  return info.id;
}

void FakePads::detach(PadId pad) {
  // The pad leaves connected at once, so pads() and rumble stop seeing it before its disconnect
  // event is polled.
  std::erase_if(connected, [&](const PadInfo& p) { return p.id == pad; });
  RawPadEvent event;
  event.kind = RawPadEvent::Kind::disconnected;
  event.pad = pad;
  pending.push_back(event);
}

void FakePads::button(PadId pad, PadButton button, bool down) {
  RawPadEvent event;
  event.kind = RawPadEvent::Kind::button;
  event.pad = pad;
  event.button = button;
  event.down = down;
  pending.push_back(event);
}

void FakePads::axis(PadId pad, PadAxis axis, float value) {
  RawPadEvent event;
  event.kind = RawPadEvent::Kind::axis;
  event.pad = pad;
  event.axis = axis;
  event.value = value;
  pending.push_back(event);
}

std::unique_ptr<PadBackend> FakePads::backend() { return std::make_unique<FakeBackend>(*this); }

}  // namespace kest::window
